/*
 * Paints what lies over the themed Money Heist page and over its closing. A passive layer draws
 * the route and, on wide windows, a telemetry panel kept as a pixmap; a second layer places the
 * exit button and passes its click to a callback. A third widget dims a still of the page and
 * moves a glowing line down it. The animations are handed in: these widgets listen to their ticks
 * and read the current value when painting, but neither start nor stop them.
 */
#include "features/special_experience/money_heist/money_heist_chrome.h"

#include "features/special_experience/experience_kit.h"
#include "features/special_experience/money_heist/money_heist_painters.h"
#include "features/special_experience/money_heist/money_heist_vault.h"
#include "shared/controls.h"
#include "shared/icons.h"
#include "shared/window_width.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace MoneyHeistColors;

namespace {

// Distance from the left edge for the telemetry and from the right edge for the button; both hang
// at kTop, so they line up across the page.
constexpr int kSide = 18;
// Just under the page's 56 px header.
constexpr int kTop = 56 + 12;
constexpr int kTelemetryWidth = 196;

double valueOf(const QVariantAnimation *animation)
{
    return animation ? animation->currentValue().toDouble() : 0;
}

const std::pair<const char *, const char *> kTelemetry[] = {
    {"OPERATION", "ACTIVE"},
    {"VAULT", "OPEN"},
    {"CAMERAS", "OFFLINE"},
};

// Two paddings of 12, three text lines and the two gaps of 7 between them: at a line height of 11
// that is 12 + 33 + 14 + 12 = 71. The 3 and the 2 follow the rows of kTelemetry, so a new row must
// change them too.
qreal telemetryHeight()
{
    return 12 + 3 * QFontMetricsF(moneyHeistFont(9, QFont::ExtraBold, 1.1)).height() + 2 * 7 + 12;
}

QPixmap telemetryPanel(qreal dpr)
{
    const QFont label = moneyHeistFont(9, QFont::ExtraBold, 1.1);
    const QFont value = moneyHeistFont(9, QFont::Black, 1.0);
    const qreal lineHeight = QFontMetricsF(label).height();
    const qreal height = telemetryHeight();
    QPixmap pixmap(QSize(kTelemetryWidth, int(std::ceil(height))) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0.5, 0.5, kTelemetryWidth - 1, std::ceil(height) - 1);
    p.setPen(QPen(withAlpha(steelGrey, 0.34), 1));
    p.setBrush(QColor::fromRgba(0xE812100F));
    p.drawRoundedRect(box, 8, 8);
    // In a right-to-left layout drawText() mirrors AlignLeft and AlignRight, which would swap the
    // names and their states.
    p.setLayoutDirection(Qt::LeftToRight);
    qreal y = 12;
    for (const auto &[name, state] : kTelemetry) {
        const QRectF line(12, y, kTelemetryWidth - 24, lineHeight);
        p.setFont(label);
        p.setPen(steelGrey);
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, QLatin1String(name));
        p.setFont(value);
        p.setPen(lightGold);
        p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, QLatin1String(state));
        y += lineHeight + 7;
    }
    return pixmap;
}

class CloseVaultButton : public QAbstractButton {
public:
    explicit CloseVaultButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("money-heist-exit-button"));
        setText(QStringLiteral("بستن گاوصندوق"));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        const QFontMetrics metrics(moneyHeistFont(14, QFont::Bold));
        // Padding, icon, gap, text, padding: a label 100 wide gives 158. paintEvent() lays out
        // with the same numbers, which leaves the text its 100, so both must change together.
        setFixedSize(16 + 18 + 8 + metrics.horizontalAdvance(text()) + 16, 42);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withAlpha(alarmRed, 0.76), 1));
        p.setBrush(QColor::fromRgba(0xEA151110));
        p.drawRoundedRect(box, 8, 8);
        if (isDown() || underMouse())
            p.fillRect(box.adjusted(1, 1, -1, -1), withAlpha(lightGold, isDown() ? 0.14 : 0.07));
        // Right to left: the padlock first, at the right.
        paintIcon(p, AppIcon::Lock, QRectF(width() - 16 - 18, (height() - 18) / 2.0, 18, 18), lightGold);
        p.setFont(moneyHeistFont(14, QFont::Bold));
        p.setPen(lightGold);
        p.drawText(QRectF(16, 0, width() - 16 - 18 - 8 - 16, height()), Qt::AlignCenter, text());
        paintFocusRing(p, this, box, 8);
    }
};

} // namespace

MoneyHeistPageChrome::MoneyHeistPageChrome(QVariantAnimation *ambient, QWidget *parent)
    : StageChromeLayer(parent), m_ambient(ambient)
{
    setObjectName(QStringLiteral("money-heist-themed-page"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(ambient, &QVariantAnimation::valueChanged, this, &MoneyHeistPageChrome::ambientTick);
    new WindowWidthWatcher(this, [this] {
        update();
        Q_EMIT chromeMoved();
    });
}

// Reduced motion pins the phase at 0; the tick that follows repaints the route at once if that
// changes its opacity.
void MoneyHeistPageChrome::setReduceMotion(bool reduce)
{
    m_reduceMotion = reduce;
    ambientTick();
}

double MoneyHeistPageChrome::routePhase() const
{
    return m_reduceMotion ? 0 : valueOf(m_ambient);
}

bool MoneyHeistPageChrome::showsTelemetry() const
{
    return windowWidth(this) >= kTelemetryFromWidth;
}

QRect MoneyHeistPageChrome::telemetryBox() const
{
    if (!showsTelemetry())
        return {};
    return {kSide, kTop, kTelemetryWidth, int(std::ceil(telemetryHeight()))};
}

QList<QRect> MoneyHeistPageChrome::chromeRects() const
{
    const QRect telemetry = telemetryBox();
    return telemetry.isEmpty() ? QList<QRect>{} : QList<QRect>{telemetry};
}

void MoneyHeistPageChrome::ambientTick()
{
    // The lines' opacity moves slowly: a tick repaints only when it shows, and only the lines.
    const int alpha = int(std::lround(MoneyRoutePainter::lineOpacity(routePhase(), 0.46) * 255));
    // m_routeAlpha starts at -1, which no real opacity rounds to, so the first tick repaints.
    // After that, opacities of 0.500 and 0.501 both round to 128 and the second is skipped.
    if (alpha == m_routeAlpha)
        return;
    m_routeAlpha = alpha;
    QRegion region;
    for (const QRectF &box : MoneyRoutePainter::bounds(size()))
        region += box.toAlignedRect();
    update(region);
}

void MoneyHeistPageChrome::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The strength must stay the 0.46 that ambientTick() rounds, or ticks would be judged on an
    // opacity other than the one drawn.
    MoneyRoutePainter{routePhase(), 0.46}.paint(p, size());
    // The panel is drawn on first need and again when the pixel ratio changes, where the old
    // pixmap would be scaled.
    if (showsTelemetry()) {
        if (m_telemetry.isNull() || m_telemetry.devicePixelRatio() != devicePixelRatioF())
            m_telemetry = telemetryPanel(devicePixelRatioF());
        p.drawPixmap(kSide, kTop, m_telemetry);
    }
}

MoneyHeistExitButtonLayer::MoneyHeistExitButtonLayer(std::function<void()> onExit, QWidget *parent)
    : StageControlLayer(QStringLiteral("money-heist-exit-layer"), parent)
{
    m_button = new CloseVaultButton(this);
    // The callback is called unchecked, so it must not be empty.
    connect(m_button, &QAbstractButton::clicked, this, [onExit = std::move(onExit)] { onExit(); });
    // On a layer 1200 wide, a button of 150 lands at x = 1200 - 18 - 150 = 1032.
    addControl(m_button, [](QSize size, const QWidget &button) { return QPoint(size.width() - kSide - button.width(), kTop); });
}

MoneyHeistExitOverlay::MoneyHeistExitOverlay(QVariantAnimation *sweep, QPixmap still, QWidget *parent)
    : QWidget(parent), m_sweep(sweep), m_still(std::move(still))
{
    setObjectName(QStringLiteral("money-heist-exit-transition"));
    // Without a still the dark fill is translucent, so Qt must first draw what lies beneath.
    setAttribute(Qt::WA_OpaquePaintEvent, !m_still.isNull());
    connect(sweep, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

double MoneyHeistExitOverlay::darkening() const
{
    return moneyInterval(valueOf(m_sweep), 0.2) * 0.82;
}

// The 16-pixel line is centred on the sweep's position, so it starts half above the top edge and
// ends half below the bottom one: at height 800, sweep values of 0, 0.5 and 1 give -8, 392 and
// 792.
double MoneyHeistExitOverlay::scanLineTop() const
{
    return height() * valueOf(m_sweep) - 8;
}

void MoneyHeistExitOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_still.isNull())
        p.drawPixmap(0, 0, m_still);
    p.fillRect(rect(), withAlpha(vaultBlack, darkening()));
    const QRectF line(0, scanLineTop(), width(), 16);
    if (m_glow.isNull() || m_glow.width() != width()) {
        // The glow is blurred once per width and moved down with the line.
        QImage strip(QSize(width(), 16), QImage::Format_ARGB32_Premultiplied);
        strip.fill(withAlpha(vaultRed, 0.64));
        m_glow = QPixmap::fromImage(ExperienceKit::blurred(strip, 14, true));
    }
    // Half of what the glow has beyond the line's 16 goes above it: a glow 72 high gives (72 - 16)
    // / 2 = 28, so it is drawn 28 above the line's top.
    const qreal reach = (m_glow.height() - 16) / 2.0;
    p.drawPixmap(QPointF(-(m_glow.width() - width()) / 2.0, line.top() - reach), m_glow);
    p.fillRect(line, ExperienceKit::linearGradient(line, {-1, 0}, {1, 0},
                                                   {Qt::transparent, withAlpha(alarmRed, 0.92), Qt::transparent}));
}
