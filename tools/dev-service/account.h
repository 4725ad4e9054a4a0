#pragma once
// The stand-in's sign-in extras for the sample account: the reset request, QR sign-in with its
// confirmation page, and a stand-in of Google's two OAuth endpoints with the service's Google sign-in.
#include "sample_data.h"
#include "test_server.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <functional>

class DevAccount {
public:
    enum class GoogleMode {
        Allow,               // the consent page signs in
        AccessDenied,        // the consent page answers error=access_denied
        AnotherApplication,  // the service refuses the identity token with a 422
    };
    static bool parseGoogleMode(const QString &name, GoogleMode *mode);

    struct Settings {
        GoogleMode googleMode = GoogleMode::Allow;
        QString googleClientId = QStringLiteral("dev-service-desktop-client");
        // 0: a QR code is confirmed only when its page is opened; N: also after N polls.
        int qrConfirmAfterPolls = 0;
        int qrLifetimeSeconds = 5 * 60;
    };

    // `signIn` issues a token for the sample account and gives {"token", "user"}.
    using Json = SampleJson;
    using Answer = std::function<TestResponse(const Json &body, int status)>;
    DevAccount(Settings settings, const SampleAccount *account, std::function<Json()> signIn, Answer answer);

    // Adds the routes; call before any catch-all route.
    void install(TestServer &server);

private:
    struct QrCode {
        QDateTime expiresAt;
        bool confirmed = false;
        int polls = 0;
    };
    struct GoogleGrant {
        QString challenge;
        QString nonce;
        QString redirectUri;
    };

    TestResponse forgotPassword(const TestRequest &request) const;
    TestResponse createQr(const TestServer &server);
    TestResponse confirmQr(const TestRequest &request);
    TestResponse validateQr(const TestRequest &request);
    TestResponse googleAuthorize(const TestRequest &request);
    TestResponse googleToken(const TestRequest &request);
    TestResponse googleSignIn(const TestRequest &request);

    Settings m_settings;
    const SampleAccount *m_account;
    std::function<Json()> m_signIn;
    Answer m_answer;
    QHash<QString, QrCode> m_qrCodes;
    QHash<QString, GoogleGrant> m_grants;
    QSet<QString> m_identityTokens;
};
