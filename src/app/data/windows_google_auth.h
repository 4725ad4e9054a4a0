#pragma once
// Google sign-in for a desktop program: the authorisation-code flow with PKCE and a one-shot
// loopback redirect, ending in Google's identity token, which the service then accepts.
#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// An expected failure of the flow; `description` is the sentence shown to the user.
class WindowsGoogleAuthException : public std::exception {
public:
    explicit WindowsGoogleAuthException(QString description);
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

struct WindowsGoogleAuthResult {
    QString identityToken;                     // never empty
    std::optional<QString> googleAccessToken;
};

struct WindowsGooglePkcePair {
    QString verifier;
    QString challenge;
};

// n bytes of a strong random source as Base64url without padding.
QString secureUrlToken(int byteCount);
WindowsGooglePkcePair generateWindowsGooglePkce();
// The S256 challenge of RFC 7636.
QString windowsGooglePkceChallenge(const QString &verifier);
// A claim of an identity token's payload as text; nothing for a malformed token or a missing claim.
std::optional<QString> googleIdTokenClaim(const QString &identityToken, const char *claim = "nonce");
std::optional<QString> googleIdTokenAudience(const QString &identityToken);

// Endpoints, opener and time-outs of one client; tests point them at a local stand-in.
struct WindowsGoogleAuthOptions {
    QUrl authorizationEndpoint;   // empty: the build's
    QUrl tokenEndpoint;           // empty: the build's
    // Opens the consent page; answers whether a browser took it. May throw (a platform error).
    // Empty: the system's URL handler.
    std::function<QCoro::Task<bool>(QUrl)> openBrowser;
    std::chrono::milliseconds tokenTimeout{30000};
    // A connection gets this long to send a complete request head.
    std::chrono::milliseconds requestHeadTimeout{10000};
    std::chrono::milliseconds responseCloseTimeout{5000};
};

class WindowsGoogleAuthClient {
public:
    using Options = WindowsGoogleAuthOptions;

    WindowsGoogleAuthClient(QString desktopClientId, QString desktopClientSecret,
                            std::chrono::milliseconds redirectTimeout, Options options = {});

    bool isConfigured() const;
    QCoro::Task<WindowsGoogleAuthResult> signIn();

    // The loopback port of the attempt in progress, 0 when none is listening (for tests).
    quint16 listeningPort() const { return *m_port; }

private:
    QString m_clientId;
    QString m_clientSecret;
    std::chrono::milliseconds m_redirectTimeout;
    Options m_options;
    std::shared_ptr<quint16> m_port = std::make_shared<quint16>(0);
};

// The request head limit of the loopback server.
inline constexpr int kLoopbackRequestHeadLimit = 8 * 1024;
