#pragma once
// The account page: the sign-in page while no token is held, the profile page while one is. It owns
// what follows every sign-in (e-mail, Google, QR) and the sign-out.
#include "core/async.h"
#include "data/resource.h"
#include "data/windows_google_auth.h"
#include "features/account/auth_cards.h"
#include "shared/state_widgets.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

struct AccountScreenOptions {
    std::function<void()> onAuthChanged;   // after every sign-in and sign-out
    bool showBackButton = true;
    bool popOnSuccess = true;              // close the page with true after a sign-in
    bool initialSignup = false;
    QrLoginTimings qrTimings;
    // Makes the Google client of one attempt; by default from the build's settings.
    std::function<std::unique_ptr<WindowsGoogleAuthClient>()> googleClient;
};

class AccountScreen : public QWidget {
    Q_OBJECT
public:
    explicit AccountScreen(AccountScreenOptions options, QWidget *parent = nullptr);

    bool isSignup() const { return m_isSignup; }
    bool showsProfile() const { return m_profile; }
    QWidget *card() const { return m_card; }
    const AuthTexts &texts() const { return *m_texts; }

    // The card's actions.
    void submitAuth();
    void submitGoogleAuth();
    void toggleMode();
    void showForgotPasswordDialog();
    void completeAuthentication();
    QCoro::Task<> refreshMe();
    QCoro::Task<> signOut(QWidget *dashboard);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<> runSubmit(QPointer<AccountScreen> self, bool signup, QString email, QString password);
    static QCoro::Task<> runGoogle(QPointer<AccountScreen> self, std::unique_ptr<WindowsGoogleAuthClient> client);
    static QCoro::Task<> runForgotPassword(QPointer<AccountScreen> self, QString initialEmail);
    void rebuild();
    void fitCard();

    AccountScreenOptions m_options;
    std::shared_ptr<AuthTexts> m_texts = std::make_shared<AuthTexts>();
    bool m_isSignup = false;
    bool m_profile = false;
    bool m_notifiedSignIn = false;
    std::optional<SharedFuture<Resource>> m_meFuture;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_card;
    QPointer<QWidget> m_scrollArea;
    QPointer<CachedFuturePanel<Resource>> m_profilePanel;
};

// What a Google sign-in failure shows: the text, with the service's validation errors and, for a
// token meant for another application, the audience hint.
QString googleAuthErrorMessage(std::exception_ptr error, const std::optional<QString> &audience,
                               const QString &expectedClientId);
// The snack-bar text for a platform error of the browser opener (code, message, details).
QString googleSignInPlatformMessage(const QString &code, const QString &message, const QString &details);
// Maps keys to texts and lists element-wise, so any payload prints as JSON.
Json jsonSafeValue(const Json &value);

// A failure of the system's URL opener, as the platform reports it.
class PlatformException : public std::exception {
public:
    PlatformException(QString code, QString message = {}, QString details = {});
    QString code;
    QString message;
    QString details;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};
