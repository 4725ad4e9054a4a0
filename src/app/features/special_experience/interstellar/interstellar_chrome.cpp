/*
 * Builds and paints what lies over the themed page: a label, a robot card, a telemetry rail, still
 * arcs and twinkling stars, plus the exit button's layer and a shade that pulses with the exit
 * animation. Showing or resizing the chrome runs relayout(), which places the children and records
 * the star boxes. The ambient animation then drives twinkle(), which marks the boxes of changed
 * stars dirty, and paintEvent() draws them at the value kept in m_shown. The robot can also come
 * and go between layouts, as placeRobot() decides from the window's width and the boxes its
 * callback returns. Both animations are handed in and are not started here.
 */
#include "features/special_experience/interstellar/interstellar_chrome.h"

#include "features/special_experience/experience_assets.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/interstellar/interstellar_painters.h"
#include "features/special_experience/interstellar/interstellar_widgets.h"
#include "shared/controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

using namespace Interstellar;

namespace {

// The mission label on the right and the exit button on the left share both distances, so they
// stand level at opposite edges.
constexpr int kEdge = 18;
constexpr int kTopGap = 66;

class TelemetryLine : public QWidget {
public:
    TelemetryLine(const QString &name, const QString &value, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("interstellar-telemetry-line"));
        setProperty("label", name);
        setProperty("value", value);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(6);
        row->addWidget(label(name, textFont(7.5, QFont::ExtraBold, 0.8), color(kSteel), true), 1);
        ElidedLabel *shown = label(value, textFont(8, QFont::Black), color(kLightAmber), true);
        shown->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The value gets its own text width plus 2 pixels, and the name, with stretch 1, takes the
        // rest of the row.
        shown->setFixedWidth(QFontMetrics(shown->font()).horizontalAdvance(value) + 2);
        row->addWidget(shown);
    }
};

} // namespace

InterstellarPageRobot::InterstellarPageRobot(QWidget *parent)
    : QWidget(parent), m_robot(ExperienceAssets::picture(QLatin1String(kMissionRobot)))
{
    setObjectName(QStringLiteral("interstellar-page-robot"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(244, 158);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("interstellar-page-robot-panel"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(11, 9, 11, 9);
    column->setSpacing(4);
    column->addWidget(label(QStringLiteral("TARS // ONLINE"), textFont(9, QFont::Black, 1.3), color(kAmber), true));
    column->addWidget(label(QStringLiteral("مسیر مداری پایدار است."), textFont(11, QFont::Bold), color(kOffWhite)));
    const int panelHeight = column->totalSizeHint().height();
    // The height comes from the filled layout, so the rows must be added first. The bottom edge is
    // held 28 above the widget's, and a taller font grows the panel upwards. Its left edge at 67
    // tucks 9 pixels under the 76 wide robot box.
    panel->setGeometry(67, height() - 28 - panelHeight, 170, panelHeight);
}

void InterstellarPageRobot::paintEvent(QPaintEvent *event)
{
    QPainter target(this);
    // Over the page, so repainted with every scrolled frame: kept as a picture.
    ExperienceKit::paintPerRect(target, event->region(), [&](const QRect &) {
        m_cache.draw(target, this, 0, [&](QPainter &painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            if (!m_robot.isNull()) {
                const QRectF box(0, height() - 154, 76, 154);
                // The picture is fitted into the box without distortion, centred across it and
                // standing on its bottom edge. A square picture becomes 76 by 76 and is drawn from
                // y 82 to 158, the widget's bottom.
                const QSizeF fitted = QSizeF(m_robot.size()).scaled(box.size(), Qt::KeepAspectRatio);
                painter.drawImage(QRectF(box.center().x() - fitted.width() / 2, box.bottom() - fitted.height(), fitted.width(),
                                         fitted.height()),
                                  m_robot);
            }
            // The panel child holds just the two texts; its frame is painted here, beneath them.
            // The lookup result is used unchecked, so this name must match the one set in the
            // constructor.
            const QWidget *panel = findChild<QWidget *>(QStringLiteral("interstellar-page-robot-panel"));
            painter.setPen(QPen(color(kAmber, 0.48), 1));
            painter.setBrush(color(0xE609121B));
            // The half pixel inset puts the 1 pixel pen on pixel centres, which keeps the straight
            // edges sharp and inside the panel.
            painter.drawRoundedRect(QRectF(panel->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        });
    });
}

InterstellarTelemetryRail::InterstellarTelemetryRail(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("interstellar-telemetry-rail"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);
    const std::pair<const char *, const char *> lines[] = {{"GRAVITY", "1.00 G"}, {"TIME SHIFT", "1 : 7Y"}, {"ORBIT", "STABLE"}};
    for (const auto &[name, value] : lines)
        column->addWidget(new TelemetryLine(QLatin1String(name), QLatin1String(value), this));
    // Measured after the rows are in, so the rail is as tall as its lines need at the fonts in
    // use.
    setFixedSize(142, column->totalSizeHint().height());
}

void InterstellarTelemetryRail::paintEvent(QPaintEvent *event)
{
    paintKeptPanel(this, event, m_cache, 8, color(kSteel, 0.28), color(0xA608111A));
}

InterstellarPageChrome::InterstellarPageChrome(QVariantAnimation *ambient, QWidget *parent)
    : StageChromeLayer(parent), m_ambient(ambient)
{
    setObjectName(QStringLiteral("interstellar-themed-page"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setLayoutDirection(Qt::RightToLeft);
    m_label = new MissionLabel(QStringLiteral("MISSION STATUS"), QStringLiteral("عبور با موفقیت انجام شد"), this);
    m_robot = new InterstellarPageRobot(this);
    m_telemetry = new InterstellarTelemetryRail(this);
    connect(ambient, &QVariantAnimation::valueChanged, this, &InterstellarPageChrome::twinkle);
}

double InterstellarPageChrome::ambientValue() const
{
    // With reduced motion the stars hold the look of value 0, wherever the shared animation
    // stands.
    return m_reduceMotion ? 0 : m_ambient->currentValue().toDouble();
}

void InterstellarPageChrome::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    // The animation may be stopped and send no further value, so the switch itself has to move the
    // stars.
    twinkle();
}

InterstellarPageRobot *InterstellarPageChrome::robot() const
{
    // isVisibleTo() asks whether the child itself is hidden, so the answer is right even while the
    // chrome is not on screen yet.
    return m_robot->isVisibleTo(this) ? m_robot : nullptr;
}

InterstellarTelemetryRail *InterstellarPageChrome::telemetry() const
{
    return m_telemetry->isVisibleTo(this) ? m_telemetry : nullptr;
}

QList<QRect> InterstellarPageChrome::chromeRects() const
{
    QList<QRect> rects{m_label->geometry()};
    // The robot's corner counts while the window is wide enough for it, also while it steps aside for
    // the scrolled page: the page's titles then never move as it comes and goes.
    if (window()->width() >= kRobotMinWidth)
        rects.append(m_robot->geometry());
    if (const QWidget *rail = telemetry())
        rects.append(rail->geometry());
    return rects;
}

void InterstellarPageChrome::twinkle()
{
    const double ambient = ambientValue();
    if (ambient == m_shown)
        return;
    // Only the stars change, each in steps of 1/255: the page beneath repaints within their boxes alone.
    QRegion change;
    for (int i = 0; i < m_stars.size(); ++i) {
        // The index ties m_stars to chromeStarAlpha(), so the boxes must keep the order
        // chromeStarBoxes() gave them. m_shown must still hold the old value during this loop.
        if (chromeStarAlpha(i, ambient) != chromeStarAlpha(i, m_shown))
            change += m_stars[i];
    }
    // Moved on even when nothing is repainted: the alphas at the old and new values are then
    // equal, so the picture on screen is still right.
    m_shown = ambient;
    if (!change.isEmpty())
        update(change);
}

void InterstellarPageChrome::relayout()
{
    const int windowWidth = window()->width();
    const QSize label = m_label->sizeHint();
    // Placed by its right edge: in a layer 1000 wide, a label 200 wide starts at 1000 - 18 - 200 =
    // 782.
    m_label->setGeometry(width() - kEdge - label.width(), kTopGap, label.width(), label.height());
    placeRobot();
    m_telemetry->setVisible(windowWidth >= kTelemetryMinWidth);
    m_telemetry->move(width() - kEdge - m_telemetry->width(), 142);
    m_stars.clear();
    // Rounded outwards to whole pixels, so a repaint of the box covers the star's soft edges too.
    for (const QRectF &box : chromeStarBoxes(size()))
        m_stars.append(box.toAlignedRect());
    // A resize or show repaints the layer anyway, so the shown value can jump to the current one
    // without a region of its own.
    m_shown = ambientValue();
    // Sent last, so a listener that asks chromeRects() gets the new places. placeRobot() needs no
    // such signal, because hiding the robot does not change those boxes.
    Q_EMIT chromeMoved();
}

// Replaces the earlier watch and callback. A null `watched` installs no filters, and an empty
// callback leaves the window's width as the sole condition.
void InterstellarPageChrome::keepRobotClearOf(QWidget *watched, std::function<QList<QRect>()> keepClear)
{
    // The guarded pointers let widgets destroyed since the last call be skipped.
    for (const QPointer<QWidget> &widget : std::as_const(m_watched)) {
        if (widget)
            widget->removeEventFilter(this);
    }
    m_watched.clear();
    m_keepClear = std::move(keepClear);
    // A child gets no Move event when a parent carries it along, as in scrolling, so the ancestors
    // below the window are watched as well.
    for (QWidget *widget = watched; widget && !widget->isWindow(); widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        m_watched.append(widget);
    }
    placeRobot();
}

bool InterstellarPageChrome::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ShowToParent:
    // The robot is placed anew, but the event is not consumed; it goes on to the base filter and
    // the widget.
    case QEvent::HideToParent: placeRobot(); break;
    default: break;
    }
    return StageChromeLayer::eventFilter(watched, event);
}

void InterstellarPageChrome::placeRobot()
{
    // Moved before the test, which reads the robot's geometry, and moved even while hidden. In a
    // layer 600 high the top lands at 600 - 22 - 158 = 420.
    m_robot->move(kEdge, height() - 22 - m_robot->height());
    bool clear = window()->width() >= kRobotMinWidth;
    if (clear && m_keepClear) {
        for (const QRect &box : m_keepClear())
            clear = clear && !box.intersects(m_robot->geometry());
    }
    if (clear != m_robot->isVisibleTo(this))
        m_robot->setVisible(clear);
}

void InterstellarPageChrome::resizeEvent(QResizeEvent *)
{
    relayout();
}

void InterstellarPageChrome::showEvent(QShowEvent *)
{
    relayout();
}

void InterstellarPageChrome::paintEvent(QPaintEvent *event)
{
    const QRect arcs = chromeArcsBox(size()).toAlignedRect();
    const qreal ratio = devicePixelRatioF();
    // The ratio is compared too, because a move to a screen with another scale needs a new picture
    // even at the same size.
    if (m_arcs.isNull() || arcs != m_arcsBox || m_arcs.devicePixelRatio() != ratio) {
        // The arcs stand still: stroked once per size, then copied.
        m_arcsBox = arcs;
        // Allocated in device pixels: a box of 100 by 50 at ratio 2 takes 200 by 100, and setting
        // the ratio lets it be painted in logical units.
        m_arcs = QImage(arcs.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_arcs.setDevicePixelRatio(ratio);
        m_arcs.fill(Qt::transparent);
        QPainter p(&m_arcs);
        // paintChromeArcs() is given the whole layer's size, so its coordinates are shifted to
        // make the box's corner the image's origin.
        p.translate(-arcs.topLeft());
        paintChromeArcs(p, size());
    }
    QPainter painter(this);
    ExperienceKit::paintPerRect(painter, event->region(), [&](const QRect &exposed) {
        if (exposed.intersects(m_arcsBox))
            painter.drawImage(m_arcsBox.topLeft(), m_arcs);
        // Painted at m_shown and not at the animation's live value, so the screen matches what
        // twinkle() compares against next.
        paintChromeStars(painter, size(), m_shown, exposed);
    });
}

InterstellarExitButtonLayer::InterstellarExitButtonLayer(std::function<void()> onExit, QWidget *parent)
    : StageControlLayer(QStringLiteral("interstellar-exit-layer"), parent)
{
    setLayoutDirection(Qt::RightToLeft);
    auto *button = new MissionButton(MissionButton::Kind::Filled, appIcon(AppIcon::KeyboardReturnRounded), QStringLiteral("بازگشت از مدار"),
                                     QStringLiteral("interstellar-exit-button"), this);
    button->setStyle({color(0xF20B151F), color(kLightAmber), color(kAmber, 0.74), 15, 13, 18});
    connect(button, &QAbstractButton::clicked, this, [onExit = std::move(onExit)] {
        if (onExit)
            onExit();
    });
    m_button = button;
    // No layout manages the button, so it is given its size here.
    button->resize(button->sizeHint());
    // The position ignores the sizes passed in and stays at the left edge, even though the layer's
    // direction is right to left.
    addControl(button, [](QSize, const QWidget &) { return QPoint(kEdge, kTopGap); });
}

InterstellarExitOverlay::InterstellarExitOverlay(QVariantAnimation *exit, QWidget *parent) : QWidget(parent), m_exit(exit)
{
    setObjectName(QStringLiteral("interstellar-exit-transition"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(exit, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

double InterstellarExitOverlay::shade() const
{
    // Half a sine wave, so the page darkens and clears again within one run: 0 at the start, about
    // 0.51 at a quarter, 0.72 halfway and back to about 0 at 1.
    return 0.72 * std::sin(std::numbers::pi * m_exit->currentValue().toDouble());
}

void InterstellarExitOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The sine turns negative for values outside 0 to 1, and the clamp keeps the alpha from
    // following it.
    painter.fillRect(rect(), color(kSpace, std::max(0.0, shade())));
}
