/*
 * Ties the sample data and the feature modules to one local HTTP server and answers the version,
 * home, sign-in and artwork requests itself. The constructor sets up the members, registers the
 * routes and, for one scenario, puts an interceptor in front of them. Modules get callbacks into
 * this object for checking tokens, wrapping JSON answers and reading shared state, so the object
 * must outlive any request. The token set and the single account connect the sign-in routes with
 * every guarded one. The route for unknown API paths is registered last, after all modules.
 */
#include "dev_service.h"

#include "browse.h"
#include "categories.h"
#include "catalogue.h"
#include "experiences.h"
#include "downloads.h"
#include "posters.h"
#include "profile_lists.h"
#include "related.h"

#include <QRandomGenerator>
#include <QTextStream>

namespace {
// Both parseScenario and scenarioNames read this table, so a name that is accepted is also listed.
// A new enumerator needs a row here and a case in the version route's switch.
const std::pair<const char *, DevService::Scenario> kScenarios[] = {
    {"current", DevService::Scenario::Current},
    {"update-required", DevService::Scenario::UpdateRequired},
    {"update-required-copy", DevService::Scenario::UpdateRequiredCopy},
    {"dotted-version", DevService::Scenario::Dotted},
    {"version-404", DevService::Scenario::VersionMissing},
    {"slow", DevService::Scenario::Slow},
    {"home-fails", DevService::Scenario::HomeListsFail},
    {"home-unreadable", DevService::Scenario::HomeListsUnreadable},
    {"portal-writes", DevService::Scenario::PortalWrites},
};

SampleJson message(const char *text)
{
    return {{"message", text}};
}

// Gives nullopt for text that is not JSON, an empty body included. Valid JSON of another kind,
// such as a bare list, still comes through, so callers check is_object() themselves.
std::optional<SampleJson> body(const TestRequest &request)
{
    try {
        return SampleJson::parse(request.body.toStdString());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// A missing key and a value of another type both give a null string: {"password": 12345678} reads
// as if no password had been sent. Without the type check, get would throw on such a value.
QString text(const SampleJson &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}
} // namespace

// The comparison is exact, case included. When no name matches, *scenario keeps its old value.
bool DevService::parseScenario(const QString &name, Scenario *scenario)
{
    for (const auto &[key, value] : kScenarios) {
        if (name == QLatin1String(key)) {
            *scenario = value;
            return true;
        }
    }
    return false;
}

QStringList DevService::scenarioNames()
{
    QStringList names;
    for (const auto &entry : kScenarios)
        names << QString::fromLatin1(entry.first);
    return names;
}

// The members are initialised in the order of their declaration: the settings first, then the
// server that needs the port, then the parts that need the server's address. The initialisers read
// m_settings because the parameter has been moved from by then.
DevService::DevService(Settings settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_server(m_settings.port),
      m_playback(m_settings.playback, m_server.url(QStringLiteral("/media"))),
      m_detail(m_server.url(QStringLiteral("/media"))),
      m_collections(m_settings.collections, m_server.url(QStringLiteral("/media")))
{
    // An empty token must not get into the set, or a header of just "Bearer " would count as
    // signed in.
    if (!m_settings.acceptedToken.isEmpty())
        m_tokens.insert(m_settings.acceptedToken);
    installRoutes();
    if (m_settings.scenario == Scenario::PortalWrites) {
        // A hotel's or an airport's network answering for the service until its terms are accepted.
        m_server.setInterceptor([](const TestRequest &request) -> std::optional<TestResponse> {
            // Returning nullopt leaves the request to the normal routes. So reading goes on
            // working, while a POST to the login route gets the HTML page with status 200 and
            // never reaches signIn.
            if (request.method == "GET" || request.method == "HEAD" || !request.path.startsWith(QLatin1String("/api/")))
                return std::nullopt;
            return TestResponse::ok("<!DOCTYPE html><html><head><title>Guest Wi-Fi</title></head><body>"
                                    "<h1>Welcome to Guest Wi-Fi</h1><p>Accept the terms of use to go online.</p>"
                                    "</body></html>",
                                    "text/html; charset=utf-8");
        });
    }
    connect(&m_server, &TestServer::requestReceived, this, [](const TestRequest &request) {
        // The path only: queries and headers may carry what does not belong in a console.
        QTextStream(stdout) << request.method << ' ' << request.path << Qt::endl;
    });
}

QUrl DevService::apiBaseUrl() const
{
    return m_server.url(QStringLiteral("/api"));
}

QUrl DevService::mediaBase() const
{
    return m_server.url(QStringLiteral("/media"));
}

// Delays the head of the response in the Slow scenario. Answers made with json() pass through
// here; artwork() and the unreadable home page build theirs directly and are not held up.
TestResponse DevService::answer(TestResponse response) const
{
    if (m_settings.scenario == Scenario::Slow)
        response.headDelay = m_settings.slowDelay;
    return response;
}

TestResponse DevService::json(const SampleJson &value, int status) const
{
    return answer(TestResponse::json(QByteArray::fromStdString(value.dump()), status));
}

// Registers every route and creates the modules that are held by pointer. The lambdas keep `this`
// and read the settings when a request arrives, so a later sign-up takes effect without
// registering anything again.
void DevService::installRoutes()
{
    m_server.on("GET", QStringLiteral("/api/app-versions/windows"), [this](const TestRequest &) {
        // Fills the version answer, with the same number under both keys. Capturing by reference
        // is fine here, as the lambda is used only within this handler call.
        const auto version = [&](const char *number, const char *link = "https://corvane.invalid/download/windows") {
            return json({{"data",
                          {{"id", 12},
                           {"platform", "windows"},
                           {"version_number", number},
                           {"build_number", number},
                           {"description", "بهبود پایداری پخش و رفع چند اشکال."},
                           {"download_url", link}}}});
        };
        // The cases are all spelled out, without a default, so that a compiler can warn when a new
        // scenario is not handled here. Those that do not concern the version share the last
        // answer.
        switch (m_settings.scenario) {
        case Scenario::UpdateRequired:
            return version("6");
        case Scenario::UpdateRequiredCopy:
            // Not http(s): the client copies it instead of handing it to the system.
            return version("6", "ms-appinstaller:?source=https://corvane.invalid/download/windows.appinstaller");
        case Scenario::Dotted:
            return version("1.2.3");
        case Scenario::VersionMissing:
            return json(message("Not found"), 404);
        case Scenario::Current:
        case Scenario::Slow:
        case Scenario::HomeListsFail:
        case Scenario::HomeListsUnreadable:
        case Scenario::PortalWrites:
            break;
        }
        return version("5");
    });
    m_server.on("GET", QStringLiteral("/api/main-page-lists"),
                [this](const TestRequest &) {
                    if (m_settings.scenario == Scenario::HomeListsFail)
                        return json(message("Server Error"), 500);
                    // The status stays 200, so a client notices the failure only when it tries to
                    // parse the body.
                    if (m_settings.scenario == Scenario::HomeListsUnreadable)
                        return TestResponse::ok("<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>",
                                                "text/html; charset=utf-8");
                    SampleJson sections = catalogueHomeSections(mediaBase());
                    // Puts the experience section second. The catalogue must give at least one
                    // section, or this position would lie past the end of the list.
                    sections.insert(sections.begin() + 1, experienceHomeSection(mediaBase()));
                    return json({{"data", std::move(sections)}});
                });
    m_server.on("POST", QStringLiteral("/api/user/auth/login"), [this](const TestRequest &r) { return signIn(r); });
    m_server.on("POST", QStringLiteral("/api/user/auth/signup"), [this](const TestRequest &r) { return signUp(r); });
    m_server.on("GET", QStringLiteral("/api/user/me"), [this](const TestRequest &r) { return me(r); });
    m_server.onPrefix("GET", QStringLiteral("/media/"), [this](const TestRequest &r) { return artwork(r); });
    installExperienceTitles(m_server, mediaBase(), [this](const SampleJson &value) { return json(value); });
    m_playback.install(m_server, [this](const TestRequest &r) { return authorized(r); });
    m_detail.install(
        m_server, [this](const TestRequest &r) { return authorized(r); },
        [this](const SampleJson &value, int status) { return json(value, status); });
    // Account and profile get the address of the account in the settings, so they see the one that
    // signUp puts there. The sign-in callback uses m_profile, which is created only in the next
    // step, so it must not run before that.
    m_account = std::make_unique<DevAccount>(
        m_settings.accountExtras, &m_settings.account, [this] { return issueSignIn(); },
        [this](const SampleJson &value, int status) { return json(value, status); });
    m_account->install(m_server);
    m_profile = std::make_unique<DevProfile>(
        m_settings.profile, &m_settings.account, mediaBase(), [this](const TestRequest &r) { return authorized(r); },
        [this](const SampleJson &value, int status) { return json(value, status); });
    m_profile->install(m_server);
    // The written return type hands over a reference to the live set of marks. Without it the
    // lambda would return a copy.
    sampleprofilelists::install(
        m_server, mediaBase(), [this](const TestRequest &r) { return authorized(r); },
        [this](const SampleJson &value, int status) { return json(value, status); },
        [this]() -> const QSet<int> & { return m_detail.marked(); });
    sampleplans::install(
        m_server, m_server.baseUrl(), m_settings.plans, [this](const TestRequest &r) { return authorized(r); },
        [this](const SampleJson &value, int status) { return json(value, status); });
    sampledownloads::install(m_server);
    samplerelated::install(
        m_server, [this](const SampleJson &value) { return json(value); },
        [this](const SampleTitle &title) { return cataloguePost(title, mediaBase()); });
    samplebrowse::install(
        m_server, mediaBase(), [this](const SampleJson &value, int status) { return json(value, status); },
        [this](const TestRequest &r) { return authorized(r); });
    // Here the return type is deduced, so each call yields a copy of the followed ids as they are
    // at that moment.
    m_collections.install(
        m_server, [this](const TestRequest &r) { return authorized(r); },
        [this](const SampleJson &value, int status) { return json(value, status); },
        [this] { return m_detail.followed(); });
    samplecategories::install(m_server, mediaBase(), [this](const SampleJson &value, int status) { return json(value, status); });
    m_comments = std::make_unique<SampleComments>(mediaBase());
    m_comments->install(m_server, [this](const TestRequest &r) { return authorized(r); });
    // Answers any method on an API path that no route above has taken, with a JSON 404. New
    // modules belong above this line.
    m_server.onPrefix("*", QStringLiteral("/api/"),
                      [this](const TestRequest &) { return json(message("Not found"), 404); });
}

TestResponse DevService::signIn(const TestRequest &request)
{
    const auto parsed = body(request);
    if (!parsed || !parsed->is_object())
        return json(message("The given data was invalid."), 422);
    // The address is compared without regard to case or surrounding spaces, the password exactly.
    // Either mismatch leads to the same answer, so it does not tell which of the two was wrong.
    if (text(*parsed, "email").trimmed().compare(m_settings.account.email, Qt::CaseInsensitive) != 0 ||
        text(*parsed, "password") != m_settings.account.password) {
        return json({{"message", "ایمیل یا رمز عبور اشتباه است."},
                     {"errors", {{"email", SampleJson::array({"ایمیل یا رمز عبور اشتباه است."})}}}},
                    422);
    }
    return json({{"data", issueSignIn()}});
}

// Makes a token of two random 64-bit numbers in hexadecimal and stores it before handing it out,
// so it is accepted from the next request on. Leading zeros are not written, so the length varies
// up to 32 characters. Nothing here removes tokens: earlier sign-ins stay valid.
SampleJson DevService::issueSignIn()
{
    const QByteArray token = QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
        QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    m_tokens.insert(token);
    return {{"token", token.toStdString()}, {"user", m_profile->user()}};
}

// Needs an address that is not blank and a password of at least 8 characters; one of 7 is answered
// with 422. The name may be missing and is then empty.
TestResponse DevService::signUp(const TestRequest &request)
{
    const auto parsed = body(request);
    if (!parsed || !parsed->is_object() || text(*parsed, "email").trimmed().isEmpty() ||
        text(*parsed, "password").size() < 8)
        return json(message("The given data was invalid."), 422);
    // There is one account only, so this replaces the previous one, whose login stops working.
    // Tokens issued earlier still pass and now stand for the new account.
    m_settings.account = {text(*parsed, "email").trimmed(), text(*parsed, "password"), text(*parsed, "name")};
    // The same body fits the account just stored, so this issues a token and answers in the form
    // of a normal sign-in.
    return signIn(request);
}

// "Bearer " is 7 characters long and must be written exactly so; what follows is looked up whole
// in the token set.
bool DevService::authorized(const TestRequest &request) const
{
    const QByteArray authorization = request.header("Authorization");
    return authorization.startsWith("Bearer ") && m_tokens.contains(authorization.mid(7));
}

TestResponse DevService::me(const TestRequest &request) const
{
    if (!authorized(request))
        return json(message("Unauthenticated."), 401);
    return json({{"data", {{"user", m_profile->user()}}}});
}

// Draws a picture on first request and keeps it in memory by path. "/media/posters/101.png" splits
// into media, posters and 101.png, and cutting the last 4 characters leaves the id 101.
TestResponse DevService::artwork(const TestRequest &request)
{
    // /media/<kind>/<id>.png
    const QStringList parts = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() != 3 || !parts[2].endsWith(QLatin1String(".png")))
        return TestResponse::withStatus(404);
    bool ok = false;
    // A name that is not a number sets ok to false and gives 0. It is turned away further down,
    // together with unknown titles.
    const int id = parts[2].chopped(4).toInt(&ok);
    ArtworkKind kind;
    if (parts[1] == QLatin1String("posters"))
        kind = ArtworkKind::Poster;
    else if (parts[1] == QLatin1String("covers"))
        kind = ArtworkKind::Cover;
    else if (parts[1] == QLatin1String("avatars"))
        kind = ArtworkKind::Avatar;
    else
        return TestResponse::withStatus(404);
    const SampleTitle *title = catalogueTitle(id);
    if (!title)
        title = experienceTitle(id);
    // Posters and covers need a known title, but an avatar needs only a number, since cast ids
    // such as 5001 belong to people.
    if (!ok || (kind != ArtworkKind::Avatar && !title))
        return TestResponse::withStatus(404);
    const QString key = request.path;
    // An avatar whose id is no title's is drawn from the account's name. It keeps the name that
    // was current when it was first drawn, because the stored picture is used from then on.
    if (!m_artwork.contains(key))
        m_artwork.insert(key, artworkPng(kind, id, title ? title->title : m_settings.account.name));
    TestResponse response = TestResponse::ok(m_artwork.value(key), "image/png");
    response.addHeader("Cache-Control", "max-age=3600");
    return response;
}
