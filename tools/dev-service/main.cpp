// dev-service: the stand-in of the streaming service on 127.0.0.1, for running the client here.
#include "catalogue.h"
#include "dev_service.h"
#include "search.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>

// Turns the command line into DevService::Settings, starts the service and runs the event loop.
// Returns 2 for an unknown scenario or Google mode and 1 if the port can't be opened, so a script
// can tell a wrong option from a busy port.
int main(int argc, char **argv)
{
    // Artwork is painted without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen while this object is constructed, so QT_QPA_PLATFORM has to be
    // set before it. A value already in the environment is kept.
    QGuiApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dev-service"));

    // The option objects below serve twice: they are registered with the parser, then passed back
    // to value() and isSet() as keys. Defaults are given as text and converted only when the
    // settings are filled.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in of the streaming service on 127.0.0.1."));
    parser.addHelpOption();
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free one)."),
                            QStringLiteral("port"), QStringLiteral("8765"));
    // The help text takes its names from DevService, as the error message further down does, so a
    // new scenario appears in both.
    QCommandLineOption scenario(QStringLiteral("scenario"),
                                QStringLiteral("Answers to give: %1.").arg(DevService::scenarioNames().join(u", ")),
                                QStringLiteral("name"), QStringLiteral("current"));
    // 12000 ms is 12 seconds.
    QCommandLineOption delay(QStringLiteral("slow-ms"), QStringLiteral("Delay of every answer in the slow scenario."),
                             QStringLiteral("ms"), QStringLiteral("12000"));
    QCommandLineOption email(QStringLiteral("email"), QStringLiteral("E-mail of the sample account."),
                             QStringLiteral("email"), QStringLiteral("demo@corvane.test"));
    QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Password of the sample account."),
                                QStringLiteral("password"), QStringLiteral("corvane-demo"));
    // No default: without a folder the clip routes are left out, while the file records still name
    // their clip links.
    QCommandLineOption clips(QStringLiteral("clips"), QStringLiteral("Folder of the clips the file links point at."),
                             QStringLiteral("folder"));
    QCommandLineOption acceptToken(QStringLiteral("accept-token"),
                                   QStringLiteral("A token of the sample account accepted from the start."),
                                   QStringLiteral("token"));
    QCommandLineOption failHistory(QStringLiteral("fail-history-saves"),
                                   QStringLiteral("Answer every watch-history update with a server error."));
    QCommandLineOption google(QStringLiteral("google"),
                              QStringLiteral("Google sign-in: allow, access-denied or another-application."),
                              QStringLiteral("mode"), QStringLiteral("allow"));
    QCommandLineOption qrPolls(QStringLiteral("qr-confirm-polls"),
                               QStringLiteral("Confirm a QR code after this many polls (0: only from its page)."),
                               QStringLiteral("n"), QStringLiteral("0"));
    QCommandLineOption qrLifetime(QStringLiteral("qr-lifetime"), QStringLiteral("Seconds a QR code stays valid."),
                                  QStringLiteral("s"), QStringLiteral("300"));
    QCommandLineOption titles(QStringLiteral("titles"),
                              QStringLiteral("Generated titles beside the fixed twelve (thousands for a large catalogue)."),
                              QStringLiteral("n"), QStringLiteral("300"));
    QCommandLineOption slowOptionSearches(QStringLiteral("slow-option-searches"),
                                          QStringLiteral("Answer the searches of the filter option lists a second late."));
    QCommandLineOption profileVip(QStringLiteral("profile-vip"), QStringLiteral("The sample account has an active subscription."));
    QCommandLineOption profileUnverified(QStringLiteral("profile-unverified"),
                                         QStringLiteral("The sample account's e-mail is not verified."));
    QCommandLineOption profileLinked(QStringLiteral("profile-linked"), QStringLiteral("The sample account is linked to Telegram."));
    QCommandLineOption telegramTokenOnly(QStringLiteral("telegram-token-only"),
                                         QStringLiteral("The Telegram link answer holds only a token."));
    QCommandLineOption verificationSignIn(QStringLiteral("verification-needs-sign-in"),
                                          QStringLiteral("The verification resend answers 422 asking for a fresh sign-in."));
    QCommandLineOption createWithoutData(QStringLiteral("collection-create-without-data"),
                                         QStringLiteral("Answer a created collection without its record."));
    QCommandLineOption manyFollowed(QStringLiteral("many-followed-updates"),
                                    QStringLiteral("Count 120 followed titles with updates."));
    QCommandLineOption purchaseMessageOnly(QStringLiteral("purchase-message-only"),
                                           QStringLiteral("Answer a plan purchase with a message and no payment link."));
    // An option left out of this list is refused on the command line as unknown, even though its
    // object exists.
    parser.addOptions({port, scenario, delay, email, password, clips, acceptToken, failHistory, google, qrPolls,
                       qrLifetime, titles, slowOptionSearches, createWithoutData, manyFollowed, profileVip,
                       profileUnverified, profileLinked, telegramTokenOnly, verificationSignIn, purchaseMessageOnly});
    // Handles --help and unknown options by ending the program itself, so the code below runs only
    // with a command line that parsed.
    parser.process(application);
    // This count and the search setting go in through free functions instead of Settings, and are
    // in place before the service is constructed.
    setGeneratedTitleCount(parser.value(titles).toInt());
    samplesearch::configure({parser.isSet(slowOptionSearches)});

    DevService::Settings settings;
    // Text that isn't a number converts to 0, which asks for any free port.
    settings.port = quint16(parser.value(port).toUInt());
    // Writes the scenario straight into the settings. An unknown name stops here, before anything
    // listens.
    if (!DevService::parseScenario(parser.value(scenario), &settings.scenario)) {
        QTextStream(stderr) << "unknown scenario " << parser.value(scenario) << "; one of "
                            << DevService::scenarioNames().join(u", ") << Qt::endl;
        return 2;
    }
    // Checked like the scenario: a misspelt mode ends the program rather than falling back to
    // "allow".
    if (!DevAccount::parseGoogleMode(parser.value(google), &settings.accountExtras.googleMode)) {
        QTextStream(stderr) << "unknown Google mode " << parser.value(google) << Qt::endl;
        return 2;
    }
    settings.accountExtras.qrConfirmAfterPolls = parser.value(qrPolls).toInt();
    settings.accountExtras.qrLifetimeSeconds = parser.value(qrLifetime).toInt();
    settings.slowDelay = std::chrono::milliseconds(parser.value(delay).toLongLong());
    // Filled by position: e-mail, password, then the display name, which has no option of its own.
    settings.account = {parser.value(email), parser.value(password), QStringLiteral("کاربر نمونه")};
    settings.playback.clipFolder = parser.value(clips);
    settings.playback.failHistorySaves = parser.isSet(failHistory);
    settings.acceptedToken = parser.value(acceptToken).toUtf8();
    // Five flags of one type filled by position. Their order must follow the fields of the struct;
    // two swapped flags would still compile and quietly trade their effects.
    settings.profile = {parser.isSet(profileVip), parser.isSet(profileUnverified), parser.isSet(profileLinked),
                        parser.isSet(telegramTokenOnly), parser.isSet(verificationSignIn)};
    // By position as well: first the created collection without its record, then the many followed
    // updates.
    settings.collections = {parser.isSet(createWithoutData), parser.isSet(manyFollowed)};
    settings.plans.messageOnly = parser.isSet(purchaseMessageOnly);

    // Constructing the service already tries to listen, so every setting has to be filled in by
    // now; the next line only asks how it went.
    DevService service(settings);
    if (!service.isListening()) {
        QTextStream(stderr) << "cannot listen: " << service.errorString() << Qt::endl;
        return 1;
    }
    // Prints the address the service reports, not the option's value, since with port 0 the real
    // port is known only after listening. Qt::endl flushes, so the line is out before the event
    // loop starts.
    QTextStream(stdout) << "dev-service listening on " << service.apiBaseUrl().toString() << " (scenario "
                        << parser.value(scenario) << ", sample account " << settings.account.email << ")"
                        << Qt::endl;
    // Requests are answered from this loop. When it ends, `service` is destroyed before
    // `application`, in reverse order of declaration.
    return application.exec();
}
