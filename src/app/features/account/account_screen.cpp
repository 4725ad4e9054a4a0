/*
 * Runs the account page, which shows a sign-in or sign-up card or the profile dashboard, depending
 * on whether the API client holds a token. rebuild() reads the token and replaces the whole inner
 * page, so changes of mode and of sign-in state end there. E-mail and Google sign-ins run as
 * static coroutines that call the service, run the shared sign-in steps and enter
 * completeAuthentication(), which the QR callback reaches directly. They hold the page through a
 * QPointer, since it can close while a request runs. The profile request lives in m_meFuture, so a
 * rebuild can reuse it.
 */
#include "features/account/account_screen.h"

#include "build_config.h"
#include "core/json.h"
#include "core/theme.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/notification_service.h"
#include "features/account/profile_dashboard.h"
#include "features/account/sign_in_steps.h"
#include "shared/controls.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/overlays.h"
#include "shared/screens.h"
#include "shared/scroll_content.h"
#include "shared/state_widgets.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

constexpr auto kGoogleRedirectTimeout = 180s;
constexpr int kSignupCardWidth = 460;
constexpr int kSigninCardWidth = 980;

std::unique_ptr<WindowsGoogleAuthClient> buildGoogleClient()
{
    return std::make_unique<WindowsGoogleAuthClient>(BuildConfig::googleDesktopClientId(),
                                                     BuildConfig::googleDesktopClientSecret(), kGoogleRedirectTimeout);
}

std::optional<QString> expectedServerClientId()
{
    const QString id = BuildConfig::googleServerClientId().trimmed();
    return id.isEmpty() ? std::nullopt : std::optional(id);
}

// The error dialog: the message as selectable plain text and one button.
class GoogleAuthErrorDialog : public QWidget {
public:
    explicit GoogleAuthErrorDialog(const QString &message, QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("google-auth-error-dialog"));
        setMinimumWidth(440);
        setMaximumWidth(640);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 22, 24, 18);
        layout->setSpacing(14);
        auto *title = new QLabel(QStringLiteral("خطای ورود با گوگل"));
        title->setTextFormat(Qt::PlainText);
        title->setFont(Theme::font(Theme::TextStyle::TitleLarge, QFont::Bold));
        title->setStyleSheet(QStringLiteral("color: white;"));
        layout->addWidget(title);
        auto *text = new QLabel(message);
        text->setObjectName(QStringLiteral("google-auth-error-text"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setFont(Theme::font(Theme::TextStyle::BodyMedium));
        text->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
        layout->addWidget(text);
        auto *ok = new AccentButton(QStringLiteral("متوجه شدم"), std::nullopt, AccentButton::Kind::Filled);
        ok->setObjectName(QStringLiteral("google-auth-error-ok"));
        connect(ok, &QAbstractButton::clicked, this, [this] { closeOverlay(this); });
        layout->addWidget(ok, 0, Qt::AlignLeft);
    }
};

} // namespace

// The parameters hide the members of the same name and are already moved from when m_what is
// built, hence this->. That works because m_what is declared after the members it reads. The
// two-argument arg() fills both places in one pass, so a %1 inside the message stays untouched:
// "network_error" with "offline" gives "PlatformException(network_error, offline)".
PlatformException::PlatformException(QString code, QString message, QString details)
    : code(std::move(code)), message(std::move(message)), details(std::move(details)),
      m_what(QStringLiteral("PlatformException(%1, %2)").arg(this->code, this->message).toUtf8())
{
}

Json jsonSafeValue(const Json &value)
{
    if (value.is_object()) {
        Json result = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            result[it.key()] = jsonSafeValue(it.value());
        return result;
    }
    if (value.is_array()) {
        Json result = Json::array();
        for (const Json &element : value)
            result.push_back(jsonSafeValue(element));
        return result;
    }
    return value;
}

QString googleAuthErrorMessage(std::exception_ptr error, const std::optional<QString> &audience,
                               const QString &expectedClientId)
{
    QString text;
    try {
        // Rethrowing is how an exception_ptr gets sorted by type, and error must not be null for
        // it. An ApiException adds its validation errors as indented JSON; other types go to
        // describeException().
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        text = e.message();
        if (e.errors())
            text += QStringLiteral("\n\nValidation errors:\n") + QString::fromStdString(jsonSafeValue(*e.errors()).dump(2));
    } catch (...) {
        text = describeException(std::current_exception());
    }
    // The hint depends on the wording of the message, compared in lower case. With no audience
    // read and no client ID configured it adds "Google token aud: unknown" and "Expected web
    // client ID: unset".
    if (text.toLower().contains(QLatin1String("another application"))) {
        text += QStringLiteral("\nGoogle token aud: ") + audience.value_or(QStringLiteral("unknown"));
        text += QStringLiteral("\nExpected web client ID: ") +
            (expectedClientId.isEmpty() ? QStringLiteral("unset") : expectedClientId);
    }
    return text;
}

QString googleSignInPlatformMessage(const QString &code, const QString &message, const QString &details)
{
    // The space keeps the two parts apart: a message ending in 1 and details starting with 0 must
    // not read as 10.
    const QString detail = message + QLatin1Char(' ') + details;
    if (code == QLatin1String("sign_in_failed") && detail.contains(QLatin1String("10")))
        return QStringLiteral("ورود با گوگل برای این نسخه تنظیم نیست. OAuth package/SHA و Web client ID را بررسی کنید.");
    if (code == QLatin1String("network_error"))
        return QStringLiteral("اتصال به گوگل برقرار نشد. لطفا اینترنت را بررسی کنید.");
    if (code == QLatin1String("sign_in_canceled"))
        return QStringLiteral("ورود با گوگل لغو شد.");
    return QStringLiteral("ورود با گوگل ناموفق بود. لطفا دوباره تلاش کنید.");
}

// m_isSignup reads m_options because the parameter has been moved from by then, so m_options has
// to stay declared before it.
AccountScreen::AccountScreen(AccountScreenOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_isSignup(m_options.initialSignup)
{
    setObjectName(QStringLiteral("account-screen"));
    if (!m_options.googleClient)
        m_options.googleClient = buildGoogleClient;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void AccountScreen::rebuild()
{
    if (m_page) {
        // The old page is often the one whose button led here, as with the mode toggle, so it must
        // outlive the running click handler. It leaves the layout and is hidden at once;
        // deleteLater() frees it when control is back in the event loop.
        layout()->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    AppPageOptions pageOptions;
    if (m_options.showBackButton)
        pageOptions.leading = createBackButton();
    pageOptions.showSearch = false;

    m_profile = api().token().has_value();
    m_profilePanel = nullptr;
    if (!m_profile) {
        AuthCardCallbacks callbacks{
            [this] { submitAuth(); },
            [this] { submitGoogleAuth(); },
            [this] { toggleMode(); },
            [this] { showForgotPasswordDialog(); },
            [this] { completeAuthentication(); },
        };
        // Each new card gets the same AuthTexts, so what was typed in one mode is still there
        // after switching to the other and back.
        auto *card = new AuthCard(m_isSignup, m_texts, callbacks, m_options.qrTimings);
        m_card = card;
        // The card keeps its own height, centred both ways by stretches; taller than the view, the
        // holder grows and the view scrolls.
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(16, 24, 16, 24);
        auto *centre = new QHBoxLayout;
        // The side stretches have factor 0 against the card's 100, so the card grows to its
        // maximum width first and the stretches share the rest. In a 1200 pixel view the margins
        // leave 1168; the sign-in card takes 980 and each side gets about 94.
        centre->addStretch();
        centre->addWidget(card, 100);
        centre->addStretch();
        column->addStretch(1);
        column->addLayout(centre);
        column->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("account-scroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        setSeeThroughContent(scroll, holder);
        m_scrollArea = scroll;
        const QString title = m_isSignup ? QStringLiteral("ساخت حساب کاربری") : QStringLiteral("ورود به حساب کاربری");
        m_page = new AppPage(title, scroll, pageOptions, this);
        fitCard();
    } else {
        m_card = nullptr;
        if (!m_meFuture)
            m_meFuture = SharedFuture<Resource>(api().me());
        // The flag is not cleared at sign-out, so one screen starts this sync at most once,
        // however often the profile is built.
        if (!m_notifiedSignIn) {
            m_notifiedSignIn = true;
            spawn(notificationService().sync());
        }
        QPointer<AccountScreen> self(this);
        auto *panel = new CachedFuturePanel<Resource>(
            SharedFuture<std::optional<Resource>>(api().cachedMe()), *m_meFuture,
            [self](QWidget *parent, const Resource &me) -> QWidget * {
                return Screens::profileDashboard(
                    me,
                    [self]() -> QCoro::Task<> {
                        if (self)
                            co_await self->refreshMe();
                    },
                    [self](QWidget *dashboard) -> QCoro::Task<> {
                        if (self)
                            co_await self->signOut(dashboard);
                    },
                    parent);
            },
            [self] {
                if (self)
                    spawn(self->refreshMe());
            });
        panel->setUpdater([](QWidget *view, const Resource &me) {
            auto *dashboard = qobject_cast<ProfileDashboard *>(view);
            if (dashboard)
                dashboard->setMe(me);
            return dashboard != nullptr;
        });
        m_profilePanel = panel;
        m_page = new AppPage(QStringLiteral("پروفایل"), panel, pageOptions, this);
    }
    layout()->addWidget(m_page);
}

void AccountScreen::fitCard()
{
    if (!m_card)
        return;
    m_card->setMaximumWidth(m_isSignup ? kSignupCardWidth : kSigninCardWidth);
}

void AccountScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitCard();
}

void AccountScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A panel may have signed out behind the page's back (the e-mail banner does): the face follows
    // the token whenever the page shows again.
    if (m_profile != api().token().has_value()) {
        // The stored future belongs to the earlier sign-in state; if kept, it could show the
        // previous account's profile after a new sign-in.
        m_meFuture.reset();
        rebuild();
    }
}

void AccountScreen::toggleMode()
{
    m_isSignup = !m_isSignup;
    rebuild();
}

void AccountScreen::submitAuth()
{
    // No check of its own and no busy state: the service validates, and every press is a request.
    const bool signup = m_isSignup;
    // The e-mail loses its surrounding spaces, the password keeps them, because there a space may
    // be a real character.
    const QString email = (signup ? m_texts->signupEmail : m_texts->loginEmail).trimmed();
    const QString password = signup ? m_texts->signupPassword : m_texts->loginPassword;
    spawn(runSubmit(QPointer<AccountScreen>(this), signup, email, password));
}

// Static, with its arguments by value: the coroutine frame owns them, so the request can finish
// after the page is gone. The sign-in steps then still run, and only the page's own part is left
// out.
QCoro::Task<> AccountScreen::runSubmit(QPointer<AccountScreen> self, bool signup, QString email, QString password)
{
    try {
        if (signup)
            co_await api().signup(email, {}, password);
        else
            co_await api().login(email, password);
    } catch (...) {
        if (self)
            spawn(showSnackBar(self, failureText(std::current_exception())));
        co_return;
    }
    runSignInSteps();
    if (self)
        self->completeAuthentication();
}

void AccountScreen::completeAuthentication()
{
    if (m_options.onAuthChanged)
        m_options.onAuthChanged();
    if (m_options.popOnSuccess) {
        // The page closes only when it is on top and something lies under it; with another page
        // above, the pop would close that one instead. Otherwise it stays and turns into the
        // profile with a new request.
        Navigator *navigator = Navigator::of(this);
        if (navigator && navigator->canPop() && navigator->topPage() == this) {
            navigator->pop(true);
            return;
        }
    }
    m_meFuture = SharedFuture<Resource>(api().me());
    rebuild();
}

// Ends only when the new answer is there, so a caller that awaits it knows when the refresh is
// over. Without a token it returns at once and sends nothing.
QCoro::Task<> AccountScreen::refreshMe()
{
    if (!api().token())
        co_return;
    SharedFuture<Resource> future(api().me());
    m_meFuture = future;
    // The dashboard on screen takes the answer in place; only another face is built anew.
    if (m_profile && m_profilePanel)
        m_profilePanel->setFutures(SharedFuture<std::optional<Resource>>(api().cachedMe()), future);
    else
        rebuild();
    co_await future;
}

QCoro::Task<> AccountScreen::signOut(QWidget *dashboard)
{
    QPointer<AccountScreen> self(this);
    QPointer<QWidget> context(dashboard);
    // The token has to go first, because rebuild() picks the face by it. The sign-out steps run
    // even if the page disappeared during the wait.
    co_await api().clearToken();
    runSignOutSteps();
    if (!self || !context)
        co_return;
    // Looked up before rebuild() retires the page the dashboard stands in. The loop at the end
    // uses only this pointer, since the pops may close the account page itself.
    Navigator *navigator = Navigator::of(context);
    self->m_meFuture.reset();
    self->m_isSignup = false;
    self->rebuild();
    if (self->m_options.onAuthChanged)
        self->m_options.onAuthChanged();
    while (navigator && navigator->canPop())
        navigator->pop();
}

void AccountScreen::submitGoogleAuth()
{
    spawn(runGoogle(QPointer<AccountScreen>(this), m_options.googleClient()));
}

QCoro::Task<> AccountScreen::runGoogle(QPointer<AccountScreen> self, std::unique_ptr<WindowsGoogleAuthClient> client)
{
    // Declared outside the try block so that the error text can name the audience when
    // googleLogin() is what failed. If signIn() failed, it is still empty and reads as unknown.
    std::optional<QString> audience;
    std::exception_ptr failure;
    try {
        const WindowsGoogleAuthResult result = co_await client->signIn();
        audience = googleIdTokenAudience(result.identityToken);
        co_await api().googleLogin(result.identityToken, result.googleAccessToken, audience);
    } catch (const PlatformException &e) {
        if (self)
            spawn(showSnackBar(self, googleSignInPlatformMessage(e.code, e.message, e.details)));
        co_return;
    } catch (...) {
        // Only stored here, because the dialog below has to be awaited and C++ allows no co_await
        // inside a catch block.
        failure = std::current_exception();
    }
    if (failure) {
        if (self) {
            const QString message =
                googleAuthErrorMessage(failure, audience, expectedServerClientId().value_or(QString()));
            // Built before the co_await: g++ 12 may destroy temporaries of a co_await expression twice.
            auto dialog = showAppDialog(self, [message](QWidget *parent) { return new GoogleAuthErrorDialog(message, parent); });
            co_await std::move(dialog);
        }
        co_return;
    }
    runSignInSteps();
    if (self)
        self->completeAuthentication();
}

void AccountScreen::showForgotPasswordDialog()
{
    spawn(runForgotPassword(QPointer<AccountScreen>(this), m_texts->loginEmail.trimmed()));
}

QCoro::Task<> AccountScreen::runForgotPassword(QPointer<AccountScreen> self, QString initialEmail)
{
    auto dialog = showAppDialog<QString>(
        self, [initialEmail](QWidget *parent) { return new ForgotPasswordDialog(initialEmail, parent); });
    // No value means the dialog closed without a result, as its cancel button does, and then
    // nothing is shown.
    const std::optional<QString> message = co_await std::move(dialog);
    if (self && message && !message->isEmpty())
        spawn(showSnackBar(self, *message));
}
