/*
 * Shows a QR code for signing in from another device and waits for the confirmation. createToken
 * clears the old code and starts requestToken, which stores the new token, image and expiry and
 * then starts two timers. One timer drives tick, which updates the countdown and ends it at zero;
 * the other drives poll, which starts validate until a user comes back. The coroutines are static
 * and reach the panel through a QPointer, so they can outlive it. Each change of state ends in
 * refresh, which derives what the widgets show from the members.
 */
#include "features/account/qr_login_panel.h"

#include "core/async.h"
#include "core/json.h"
#include "core/theme.h"
#include "data/api_client.h"
#include "shared/plain_label.h"
#include "features/account/sign_in_steps.h"
#include "platform/url_launcher.h"
#include "shared/controls.h"
#include "shared/icons.h"
#include "shared/overlays.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace QrCountdown {

int remainingSeconds(const std::optional<QDateTime> &expiresAt, const QDateTime &now)
{
    if (!expiresAt)
        return 0;
    // The division drops the fraction: 59999 ms gives 59, and the last 999 ms already give 0,
    // which tick takes as expired.
    const qint64 ms = now.msecsTo(*expiresAt);
    return int(std::clamp<qint64>(ms / 1000, 0, 3600));
}

QString label(int seconds)
{
    // Both parts are padded to two digits: 125 seconds become 02:05.
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QDateTime> parseExpiry(const QString &text)
{
    QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    // Changes only the representation, not the moment, so the countdown's msecsTo is unaffected by
    // the zone the text used.
    return parsed.toLocalTime();
}

} // namespace QrCountdown

// The white square holding the code, inside a gradient border.
class QrFrame : public QWidget {
public:
    explicit QrFrame(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(224, 224);
        m_spinner = new ProgressSpinner(36, this);
        m_spinner->move((width() - 36) / 2, (height() - 36) / 2);
        setAccessibleName(QStringLiteral("کد QR ورود به حساب کاربری"));
    }

    // Hides QWidget::show() for this class; it sets the content and does not make the widget
    // visible. Empty or unreadable SVG leaves the renderer invalid, and paintEvent then draws the
    // placeholder icon.
    void show(bool loading, const QByteArray &svg)
    {
        m_loading = loading;
        m_renderer.load(svg);
        m_spinner->setVisible(loading);
        update();
    }

    bool showsImage() const { return !m_loading && m_renderer.isValid(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(QBrush(Theme::accentGradient(outer.topLeft(), outer.bottomRight())), 3));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(outer, 22, 22);
        // While loading only the frame is painted, since the spinner is a child widget that draws
        // itself in the middle.
        if (m_loading)
            return;
        // The outer box is 222 wide and this inset leaves 222 - 36 = 186 for the code; the
        // placeholder icon below gets 186 - 60 = 126.
        const QRectF inner = outer.adjusted(18, 18, -18, -18);
        if (m_renderer.isValid())
            m_renderer.render(&painter, inner);
        else
            paintIcon(painter, AppIcon::QrCode, inner.adjusted(30, 30, -30, -30), Theme::color(0xFF94A3B8));
    }

private:
    QSvgRenderer m_renderer;
    ProgressSpinner *m_spinner;
    bool m_loading = true;
};

namespace {

QWidget *instruction(const QString &number, const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *badge = plainLabel(number, Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold), Qt::white, row);
    badge->setFixedSize(26, 26);
    badge->setAlignment(Qt::AlignCenter);
    // The radius is half of the 26 px side, which makes the badge a circle.
    badge->setStyleSheet(QStringLiteral("background: rgba(77,166,255,0.28); border-radius: 13px;"));
    layout->addWidget(badge);
    layout->addWidget(plainLabel(text, Theme::font(Theme::TextStyle::BodyMedium, QFont::Normal), Theme::color(Theme::kOnSurface), row), 1);
    return row;
}

} // namespace

QrLoginPanel::QrLoginPanel(std::function<void()> onAuthenticated, QrLoginTimings timings, QWidget *parent)
    : QWidget(parent), m_onAuthenticated(std::move(onAuthenticated)), m_timings(std::move(timings))
{
    setObjectName(QStringLiteral("qr-login-panel"));
    setMinimumHeight(590);
    // The timers are only configured here; requestToken starts them once there is a token to ask
    // about.
    m_pollTimer.setInterval(m_timings.poll);
    m_countdownTimer.setInterval(m_timings.countdown);
    connect(&m_pollTimer, &QTimer::timeout, this, &QrLoginPanel::poll);
    connect(&m_countdownTimer, &QTimer::timeout, this, &QrLoginPanel::tick);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 20, 18, 20);
    column->setSpacing(12);

    auto *badge = new IconView(AppIcon::PhonelinkLock, 30, Theme::color(Theme::kLightAccent), this);
    badge->setFixedSize(54, 54);
    badge->setStyleSheet(QStringLiteral("background: rgba(77,166,255,0.16); border-radius: 14px;"));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    auto *title = plainLabel(QStringLiteral("ورود سریع با QR"), Theme::font(Theme::TextStyle::TitleLarge, QFont::Black), Qt::white, this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *intro = plainLabel(QStringLiteral("کد را با دوربین موبایل اسکن کنید و ورود را در وب‌سایت تأیید کنید."),
                             Theme::font(Theme::TextStyle::BodyMedium), Theme::color(Theme::kOnSurfaceMuted), this);
    intro->setAlignment(Qt::AlignCenter);
    column->addWidget(intro);

    m_frame = new QrFrame(this);
    column->addWidget(m_frame, 0, Qt::AlignHCenter);

    m_waitingRow = new QWidget(this);
    m_waitingRow->setObjectName(QStringLiteral("qr-waiting-row"));
    // Fixes the order of spinner, text and countdown from left to right, whatever direction the
    // surrounding layout has.
    m_waitingRow->setLayoutDirection(Qt::LeftToRight);
    auto *waiting = new QHBoxLayout(m_waitingRow);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->addStretch();
    waiting->addWidget(new ProgressSpinner(16, m_waitingRow));
    waiting->addWidget(plainLabel(QStringLiteral("در انتظار تأیید"), Theme::font(Theme::TextStyle::BodyMedium, QFont::Normal),
                                  Theme::color(Theme::kOnSurface), m_waitingRow));
    m_remaining = plainLabel(QString(), Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold), Theme::color(Theme::kLightAccent), m_waitingRow);
    m_remaining->setObjectName(QStringLiteral("qr-remaining"));
    // Digits of one width, so the countdown does not jitter.
    QFont digits(QStringLiteral("monospace"));
    digits.setStyleHint(QFont::Monospace);
    digits.setPixelSize(15);
    digits.setBold(true);
    m_remaining->setFont(digits);
    waiting->addWidget(m_remaining);
    waiting->addStretch();
    column->addWidget(m_waitingRow);

    m_errorBox = new QWidget(this);
    auto *errorColumn = new QVBoxLayout(m_errorBox);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    m_errorLabel = plainLabel(QString(), Theme::font(Theme::TextStyle::BodyMedium, QFont::Bold), Theme::color(Theme::kError), m_errorBox);
    m_errorLabel->setObjectName(QStringLiteral("qr-error"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(m_errorLabel);
    // Lives inside the error box, so it can be seen only while m_error is set.
    m_newCode = new AccentButton(QStringLiteral("ساخت کد تازه"), AppIcon::Refresh, AccentButton::Kind::Text, m_errorBox);
    m_newCode->setObjectName(QStringLiteral("qr-new-code"));
    connect(m_newCode, &QAbstractButton::clicked, this, &QrLoginPanel::createToken);
    errorColumn->addWidget(m_newCode, 0, Qt::AlignHCenter);
    column->addWidget(m_errorBox);

    column->addWidget(instruction(QStringLiteral("۱"), QStringLiteral("دوربین موبایل را روی کد بگیرید"), this));
    column->addWidget(instruction(QStringLiteral("۲"), QStringLiteral("وارد حساب شوید و اتصال را تأیید کنید"), this));

    m_openLink = new AccentButton(QStringLiteral("باز کردن لینک در همین دستگاه"), AppIcon::OpenInNew,
                                  AccentButton::Kind::Text, this);
    m_openLink->setObjectName(QStringLiteral("qr-open-link"));
    connect(m_openLink, &QAbstractButton::clicked, this, &QrLoginPanel::openLoginUrl);
    column->addWidget(m_openLink, 0, Qt::AlignHCenter);
    column->addStretch();

    // Comes last because it calls refresh, which uses the frame, rows, labels and buttons built
    // above.
    createToken();
}

QrLoginPanel::~QrLoginPanel()
{
    stopTimers();
}

QSize QrLoginPanel::sizeHint() const
{
    return {330, 590};
}

QrLoginPanel::Phase QrLoginPanel::phase() const
{
    // Loading is tested first, so an error counts only after the request has finished.
    if (m_loading)
        return Phase::Loading;
    return m_error ? Phase::Failed : Phase::Waiting;
}

int QrLoginPanel::remainingSeconds() const
{
    return QrCountdown::remainingSeconds(m_expiresAt, m_timings.now());
}

QString QrLoginPanel::remainingLabel() const
{
    return QrCountdown::label(remainingSeconds());
}

void QrLoginPanel::stopTimers()
{
    m_pollTimer.stop();
    m_countdownTimer.stop();
}

void QrLoginPanel::createToken()
{
    // The timers stop before the token goes, so no tick or poll runs against a half-cleared state.
    stopTimers();
    m_loading = true;
    m_error.reset();
    m_token.reset();
    m_loginUrl.clear();
    m_qrImage.clear();
    m_expiresAt.reset();
    refresh();
    // The fields are reset first because the coroutine's body starts running at the call. Raising
    // the generation makes a request that is still under way drop its result when it returns.
    spawn(requestToken(QPointer<QrLoginPanel>(this), ++m_generation));
}

QCoro::Task<> QrLoginPanel::requestToken(QPointer<QrLoginPanel> self, quint64 generation)
{
    // Failure, data and image stay in locals until the panel is known to exist and to still want
    // them; nothing before that check touches self.
    std::exception_ptr failure;
    Json data;
    QByteArray image;
    try {
        data = co_await api().createAndroidTvLoginToken();
        const auto text = [&](const char *key) {
            const Json &value = jsonAt(data, key);
            return value.is_null() ? QString() : jsonText(value);
        };
        const QString qr = text("qr_code");
        // The image is the Base64 text after the first comma: for "h,QUJD" the comma is at 1, and
        // "QUJD" decodes to the bytes ABC.
        const qsizetype comma = qr.indexOf(QLatin1Char(','));
        // This throw is caught just below, so an unusable reply takes the same path to the error
        // label as a failed request.
        if (text("token").isEmpty() || comma < 0)
            throw ApiException(0, QStringLiteral("کد QR معتبر از سرور دریافت نشد."));
        // With this option a stray character fails the whole decoding; by default it would be
        // skipped and the damaged bytes passed on.
        const auto decoded = QByteArray::fromBase64Encoding(qr.mid(comma + 1).toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw ApiException(0, QStringLiteral("کد QR معتبر از سرور دریافت نشد."));
        image = *decoded;
    } catch (...) {
        failure = std::current_exception();
    }
    // Gone, or a newer request took over: start nothing.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_loading = false;
    if (failure) {
        self->m_error = failureText(failure);
        self->refresh();
        co_return;
    }
    const auto text = [&](const char *key) {
        const Json &value = jsonAt(data, key);
        return value.is_null() ? QString() : jsonText(value);
    };
    self->m_token = text("token");
    self->m_loginUrl = text("login_url");
    self->m_qrImage = image;
    // Without a readable expiry this stays empty and counts as 0 seconds, so the first tick stops
    // both timers and shows the expired text.
    self->m_expiresAt = QrCountdown::parseExpiry(text("expires_at"));
    self->refresh();
    // Started after the fields are set, since tick reads the expiry and poll the token. Each timer
    // first fires after one full interval.
    self->m_countdownTimer.start();
    self->m_pollTimer.start();
}

void QrLoginPanel::tick()
{
    if (remainingSeconds() > 0) {
        refresh();
        return;
    }
    // Stopping the timers does not cancel a validation already sent; if that one returns a user,
    // the sign-in still goes through.
    stopTimers();
    m_error = kQrExpiredText;
    refresh();
}

void QrLoginPanel::poll()
{
    // One validation at a time: when a reply takes longer than the poll interval, the timeouts in
    // between do nothing.
    if (!m_token || m_validating)
        return;
    m_validating = true;
    // The token goes in by value, so createToken can reset m_token while the call is waiting.
    spawn(validate(QPointer<QrLoginPanel>(this), *m_token));
}

QCoro::Task<> QrLoginPanel::validate(QPointer<QrLoginPanel> self, QString token)
{
    std::optional<Resource> user;
    try {
        user = co_await api().validateAndroidTvLoginToken(token);
    } catch (const ApiException &e) {
        if (!self)
            co_return;
        // Each way out with a living panel clears this flag; left set, it would make poll return
        // early from then on.
        self->m_validating = false;
        // 422 means the code can no longer be used, so polling ends. Other service errors change
        // nothing on screen and the next poll tries again.
        if (e.statusCode() == 422) {
            self->m_pollTimer.stop();
            self->m_error = kQrExpiredText;
            self->refresh();
        }
        co_return;
    } catch (...) {
        if (self)
            self->m_validating = false;
        // Exceptions other than ApiException are passed on to whatever runs the task, after the
        // flag has been cleared.
        throw;
    }
    if (!self)
        co_return;
    self->m_validating = false;
    // No user means nobody has confirmed yet; the poll timer is still running and will ask again.
    if (!user)
        co_return;
    // The timers stop first so no further poll starts, and the shared sign-in steps run before the
    // callback, which therefore finds them already started.
    self->stopTimers();
    runSignInSteps();
    if (self->m_onAuthenticated)
        self->m_onAuthenticated();
}

void QrLoginPanel::openLoginUrl()
{
    if (m_loginUrl.isEmpty())
        return;
    // The lambda captures nothing on purpose: the closure is a temporary that dies before the
    // coroutine resumes, while parameters are kept in the coroutine's own frame.
    spawn([](QPointer<QrLoginPanel> self, QUrl url) -> QCoro::Task<> {
        auto opening = UrlLauncher::openExternal(url);
        const bool opened = co_await std::move(opening);
        // The panel may have been closed while the link was opening; the message is then dropped.
        if (!opened && self)
            {
            SnackBarOptions options;
            options.duration = 4000ms;
            spawn(showSnackBar(self, QStringLiteral("باز کردن لینک ورود انجام نشد."), options));
        }
    }(QPointer<QrLoginPanel>(this), QUrl(m_loginUrl)));
}

// Brings the widgets in line with the members and can be called in any phase. The waiting row also
// shows while loading, with 00:00, because no expiry is set then.
void QrLoginPanel::refresh()
{
    m_frame->show(m_loading, m_qrImage);
    m_waitingRow->setVisible(!m_error);
    m_remaining->setText(remainingLabel());
    m_errorBox->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_newCode->setEnabled(!m_loading);
    m_openLink->setVisible(!m_loginUrl.isEmpty());
}
