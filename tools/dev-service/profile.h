#pragma once
// The stand-in's profile of the sample account: /user/me with its subscription, e-mail and Telegram
// state, the Telegram link token, the verification resend, and the name, avatar and password changes.
#include "sample_data.h"
#include "test_server.h"

#include <QUrl>

#include <functional>
#include <optional>

class DevProfile {
public:
    struct Settings {
        bool vip = false;                     // an active subscription
        bool unverified = false;              // e-mail not verified: the dashboard shows its banner
        bool linked = false;                  // Telegram already linked
        bool telegramTokenOnly = false;       // the token answer holds a token, no link
        bool verificationNeedsSignIn = false; // the resend answers the 422 that asks for a fresh sign-in
    };
    using Json = SampleJson;
    using Answer = std::function<TestResponse(const Json &body, int status)>;
    using Authorized = std::function<bool(const TestRequest &)>;

    DevProfile(Settings settings, SampleAccount *account, QUrl mediaBase, Authorized authorized, Answer answer);

    // The user record of /user/me and of the sign-in answers.
    Json user() const;
    // Adds the routes; call before any catch-all route.
    void install(TestServer &server);

private:
    TestResponse telegramToken();
    TestResponse resendVerification() const;
    TestResponse updateName(const TestRequest &request);
    TestResponse updateAvatar(const TestRequest &request);
    TestResponse updatePassword(const TestRequest &request);
    TestResponse avatars() const;

    Settings m_settings;
    SampleAccount *m_account;
    QUrl m_mediaBase;
    Authorized m_authorized;
    Answer m_answer;
    std::optional<int> m_avatarId = 7;
    QString m_telegramId;
};
