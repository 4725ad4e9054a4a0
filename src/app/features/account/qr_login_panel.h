#pragma once
// Signing this computer in from a phone: a short-lived code shown as a QR image with a countdown,
// and a poll every 3 s asking the service whether another device confirmed it.
#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;
class AccentButton;
class QAbstractButton;

// The countdown's arithmetic, apart from any widget.
namespace QrCountdown {
// Whole seconds from now until `expiresAt`, truncated, clamped to 0..3600; 0 without an expiry.
int remainingSeconds(const std::optional<QDateTime> &expiresAt, const QDateTime &now);
// mm:ss with Latin digits, at most 60:00.
QString label(int seconds);
// An ISO-8601 date-time in local time; nothing when it does not parse.
std::optional<QDateTime> parseExpiry(const QString &text);
} // namespace QrCountdown

struct QrLoginTimings {
    std::chrono::milliseconds poll{3000};
    std::chrono::milliseconds countdown{1000};
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

class QrLoginPanel : public QWidget {
    Q_OBJECT
public:
    enum class Phase { Loading, Waiting, Failed };

    explicit QrLoginPanel(std::function<void()> onAuthenticated, QrLoginTimings timings = {}, QWidget *parent = nullptr);
    ~QrLoginPanel() override;

    // Asks for a new code (the new-code button's action); stops both timers first.
    void createToken();

    Phase phase() const;
    bool isLoading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    int remainingSeconds() const;
    QString remainingLabel() const;
    bool isPolling() const { return m_pollTimer.isActive(); }
    bool isCountingDown() const { return m_countdownTimer.isActive(); }
    bool isValidating() const { return m_validating; }
    QByteArray qrImage() const { return m_qrImage; }
    QString loginUrl() const { return m_loginUrl; }

    QSize sizeHint() const override;

private:
    static QCoro::Task<> requestToken(QPointer<QrLoginPanel> self, quint64 generation);
    static QCoro::Task<> validate(QPointer<QrLoginPanel> self, QString token);
    void tick();
    void poll();
    void stopTimers();
    void openLoginUrl();
    void refresh();

    std::function<void()> m_onAuthenticated;
    QrLoginTimings m_timings;
    QTimer m_pollTimer;
    QTimer m_countdownTimer;
    std::optional<QString> m_token;
    QString m_loginUrl;
    QByteArray m_qrImage;
    std::optional<QDateTime> m_expiresAt;
    std::optional<QString> m_error;
    bool m_loading = true;
    bool m_validating = false;
    quint64 m_generation = 0;

    class QrFrame *m_frame = nullptr;
    QWidget *m_waitingRow = nullptr;
    QLabel *m_remaining = nullptr;
    QWidget *m_errorBox = nullptr;
    QLabel *m_errorLabel = nullptr;
    AccentButton *m_newCode = nullptr;
    QAbstractButton *m_openLink = nullptr;
};

inline const QString kQrExpiredText = QStringLiteral("زمان کد QR تمام شد. کد تازه بسازید.");
