/*
 * Draws the hero's text, metadata, rating and button by hand, and animates the change from one
 * title to the next. The sizes reported to layouts are sums of the same paddings and text widths
 * that the paint code uses, so the two must be changed together. Setters that alter the content
 * ask for a new layout as well as a repaint. For a transition, the animated item pictures its
 * child before and after the update, hides it while the two pictures cross over, and shows it
 * again at the end.
 */
#include "features/home/hero_pieces.h"

#include "core/theme.h"
#include "core/utils.h"
#include "features/home/home_paint.h"
#include "shared/controls.h"
#include "shared/hero_backdrop.h"
#include "shared/icons.h"
#include "shared/ink_ripple.h"
#include "shared/text_bounds.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// With no delay the new picture starts to appear after 0.18 * 480 = 86.4 ms, while the old one is
// still fading, so the two overlap until 300 ms.
constexpr int kOutgoingMs = 300;
constexpr int kIncomingMs = 480;
constexpr qreal kIncomingStart = 0.18;
constexpr qreal kRise = 0.36;

} // namespace

QString heroTypeLabel(const Resource &post)
{
    const QString type = post.firstString({"post_type", "type"}, QStringLiteral("movie"));
    if (type == QLatin1String("tv_show"))
        return QStringLiteral("سریال");
    if (type == QLatin1String("mini_series"))
        return QStringLiteral("مینی‌سریال");
    return QStringLiteral("فیلم");
}

// The height depends on how the text wraps, so the policy must announce height-for-width or
// layouts would not ask for it.
HeroText::HeroText(const QString &text, Style style, QWidget *parent)
    : QWidget(parent), m_text(text), m_style(std::move(style))
{
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void HeroText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The picture is otherwise redrawn only when its pixel size changes, so new text in a widget
    // of the same size would keep showing the old lines. Dropping it forces a redraw; setTextFont
    // does the same.
    m_picture = QPixmap();
    updateGeometry();
    update();
}

void HeroText::setTextFont(const QFont &font)
{
    if (font == m_style.font)
        return;
    m_style.font = font;
    m_picture = QPixmap();
    updateGeometry();
    update();
}

Qt::LayoutDirection HeroText::direction() const
{
    return m_style.direction.value_or(layoutDirection());
}

int HeroText::lineStep() const
{
    // The font needs a size set in pixels, since QFont::pixelSize() returns -1 for one set in
    // points. At 20 px and a factor of 1.2 the step is 24.
    return qRound(m_style.font.pixelSize() * m_style.lineHeight);
}

QStringList HeroText::linesFor(int width) const
{
    if (m_text.isEmpty())
        return {};
    return elidedTextLines(m_text, m_style.font, width, m_style.maxLines, direction());
}

QSize HeroText::sizeHint() const
{
    // A single line asks for its full width; text that may wrap asks for no more than 520 px and
    // gets the height that goes with that width.
    const int full = lineAdvance(QFontMetrics(m_style.font), m_text) + 4;
    const int width = m_style.maxLines == 1 ? full : std::min(full, 520);
    return {width, heightForWidth(width)};
}

QSize HeroText::minimumSizeHint() const
{
    // No minimum width, so a layout may squeeze the text and leave it to be elided, but room for
    // one line is kept unless the text is empty.
    return {0, m_text.isEmpty() ? 0 : lineStep()};
}

int HeroText::heightForWidth(int width) const
{
    // The 4 extra pixels hold the lower shadow, which is drawn 3 px down. Two lines with a step of
    // 24 take 48, or 52 with shadows.
    return int(linesFor(width).size()) * lineStep() + (m_style.shadows ? 4 : 0);
}

void HeroText::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // Compared in device pixels, so a move to a screen with another scale redraws the picture as a
    // resize does. A null picture has size 0 by 0 and so fails the match too.
    if (m_picture.size() != pixels) {
        m_picture = QPixmap(pixels);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter painter(&m_picture);
        painter.setFont(m_style.font);
        painter.setLayoutDirection(direction());
        const QStringList lines = linesFor(width());
        const int step = lineStep();
        // The style's side is absolute: right means right in either direction.
        const Qt::Alignment horizontal = (m_style.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute;
        const auto draw = [&](QPointF offset, const QColor &color) {
            painter.setPen(color);
            qreal y = 0;
            for (const QString &line : lines) {
                QTextOption option(horizontal | Qt::AlignVCenter);
                option.setTextDirection(direction());
                option.setWrapMode(QTextOption::NoWrap);
                painter.drawText(QRectF(offset.x(), y + offset.y(), width(), step), line, option);
                y += step;
            }
        };
        if (m_style.shadows) {
            // Two soft black shadows keep light titles legible over any picture.
            draw({0, 3}, Theme::black(0.35));
            draw({0, 1}, Theme::black(0.55));
        }
        // The coloured text goes last, on top of its shadows.
        draw({0, 0}, m_style.color);
    }
    QPainter(this).drawPixmap(0, 0, m_picture);
}

HeroSecondaryMeta::HeroSecondaryMeta(const Resource &post, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setPost(post);
}

void HeroSecondaryMeta::setPost(const Resource &post)
{
    const qint64 year = post.integer("release_year");
    // A year below 1 leaves the text empty, and that alone also removes the dot and its gaps from
    // both the size and the painting.
    m_year = year >= 1 ? faDigits(QString::number(year)) : QString();
    m_type = heroTypeLabel(post);
    updateGeometry();
    update();
}

QSize HeroSecondaryMeta::sizeHint() const
{
    int width = lineAdvance(QFontMetrics(homeFont(12, 700)), m_type);
    // The gap, dot and gap take 8 + 5 + 8 = 21 px. The final 2 px cover the one extra pixel
    // paintEvent gives each of the two texts.
    if (!m_year.isEmpty())
        width += QFontMetrics(homeFont(12, 600)).horizontalAdvance(m_year) + 8 + 5 + 8;
    return {width + 2, 20};
}

void HeroSecondaryMeta::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Laid out from the reading start: the year, the dot, then the type.
    qreal x = rtl ? width() : 0;
    // Reserves w pixels in reading order and returns their left edge, moving x past them. In a
    // right-to-left widget 100 px wide, place(30) returns 70 and a following place(8) only moves x
    // on to 62. Calls must therefore follow the visual order, gaps included.
    const auto place = [&](qreal w) {
        const qreal left = rtl ? x - w : x;
        x = rtl ? x - w : x + w;
        return left;
    };
    const QColor text = Theme::white(0.86);
    if (!m_year.isEmpty()) {
        const QFont font = homeFont(12, 600);
        const qreal w = QFontMetrics(font).horizontalAdvance(m_year) + 1;
        painter.setFont(font);
        painter.setPen(text);
        painter.drawText(QRectF(place(w), 0, w, height()), Qt::AlignCenter, m_year);
        place(8);
        const qreal dot = place(5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::white(0.55));
        painter.drawEllipse(QRectF(dot, height() / 2.0 - 2.5, 5, 5));
        place(8);
    }
    const QFont font = homeFont(12, 700);
    const qreal w = lineAdvance(QFontMetrics(font), m_type) + 1;
    painter.setFont(font);
    painter.setPen(text);
    painter.drawText(QRectF(place(w), 0, w, height()), Qt::AlignCenter, m_type);
}

HeroInlineRating::HeroInlineRating(double score, QWidget *parent) : QWidget(parent), m_score(score)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HeroInlineRating::setScore(double score)
{
    m_score = score;
    updateGeometry();
    update();
}

QString HeroInlineRating::scoreText() const
{
    // Always one decimal and Latin digits, so 7 reads "7.0"; sizeHint measures this same string.
    return QString::number(m_score, 'f', 1);
}

QSize HeroInlineRating::sizeHint() const
{
    const int label = QFontMetrics(homeFont(10.5, 900)).horizontalAdvance(QStringLiteral("IMDb"));
    const int score = QFontMetrics(homeFont(11, 900)).horizontalAdvance(scoreText());
    // Room for the glow on every side.
    return {8 + label + 5 + score + 8 + 8, 5 + 16 + 5 + 8};
}

void HeroInlineRating::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(4, 4, -4, -4);
    QColor yellow = Theme::color(Theme::kImdbYellow);
    // The widest and faintest ring comes first: 3.9 px out at alpha 0.07, then 2.6 at 0.14 and 1.3
    // at 0.21. They overlap, so the glow grows denser towards the pill, and 3.9 stays within the 4
    // px margin.
    for (int ring = 3; ring >= 1; --ring) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withAlpha(yellow, 0.07 * (4 - ring)));
        const qreal r = ring * 1.3;
        painter.drawRoundedRect(pill.adjusted(-r, -r, r, r), pill.height() / 2 + r, pill.height() / 2 + r);
    }
    painter.setBrush(Theme::withAlpha(yellow, 0.95));
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    // Left to right whatever the page's direction: "IMDb", then the score.
    const QFont label = homeFont(10.5, 900);
    const QFont score = homeFont(11, 900);
    const qreal labelWidth = QFontMetrics(label).horizontalAdvance(QStringLiteral("IMDb"));
    painter.setPen(Qt::black);
    painter.setFont(label);
    painter.drawText(QRectF(pill.left() + 8, pill.top(), labelWidth + 1, pill.height()), Qt::AlignCenter,
                     QStringLiteral("IMDb"));
    painter.setFont(score);
    painter.drawText(QRectF(pill.left() + 8 + labelWidth + 5, pill.top(), pill.right() - 8 - (pill.left() + 8 + labelWidth + 5) + 1,
                            pill.height()),
                     Qt::AlignCenter, scoreText());
}

HeroViewButton::HeroViewButton(QWidget *parent) : QAbstractButton(parent), m_ripple(new InkRipple(this, 450))
{
    setText(QStringLiteral("مشاهده"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

QSize HeroViewButton::sizeHint() const
{
    const QFont font = homeFont(14, 900);
    // Across: padding 17, icon 20, gap 6, the text, padding 17 and 2 px to spare; paintEvent
    // repeats these numbers when it places the icon and text.
    return {17 + 20 + 6 + lineAdvance(QFontMetrics(font), text()) + 17 + 2, 11 + 22 + 11};
}

void HeroViewButton::setBackdrop(HeroBackdrop *backdrop)
{
    if (backdrop == m_backdrop)
        return;
    // The old backdrop must be disconnected, or its changes would go on repainting this button.
    // The pointer is a QPointer, so a backdrop destroyed earlier reads as null here and in
    // paintEvent.
    if (m_backdrop)
        disconnect(m_backdrop, nullptr, this, nullptr);
    m_backdrop = backdrop;
    if (backdrop)
        connect(backdrop, &HeroBackdrop::changed, this, qOverload<>(&QWidget::update));
    update();
}

bool HeroViewButton::isRippling() const
{
    return m_ripple->isRunning();
}

void HeroViewButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_ripple->start(event->position());
    // The base class still has to see the event: it keeps the pressed state and emits the click,
    // while the ripple is only decoration.
    QAbstractButton::mousePressEvent(event);
}

void HeroViewButton::keyPressEvent(QKeyEvent *event)
{
    // A press from the keyboard spreads from the middle.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        m_ripple->start(QRectF(rect()).center());
    QAbstractButton::keyPressEvent(event);
}

void HeroViewButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void HeroViewButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

void HeroViewButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in from the edge, so the 1 px outline falls wholly inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool lit = underMouse() || isDown();
    QPainterPath shape;
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    // Painted from the bottom up: the backdrop clipped to the shape, the translucent fill and
    // outline, the ripple, then icon and text, with the focus ring last. Moving the fill above the
    // text would dim it.
    if (m_backdrop && !m_backdrop->isEmpty())
        m_backdrop->paint(painter, this, shape);
    painter.setPen(QPen(Theme::white(0.22), 1));
    painter.setBrush(Theme::white(lit ? 0.2 : 0.12));
    painter.drawPath(shape);
    m_ripple->paint(painter, shape, Theme::white(0.22));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QFont font = homeFont(14, 900);
    const qreal textWidth = lineAdvance(QFontMetrics(font), text()) + 1;
    // The icon stands at the reading start with the text after it. In a right-to-left button 120
    // px wide the icon starts at 120 - 17 - 20 = 83 and the text ends 6 px before that, at 77.
    const qreal start = rtl ? width() - 17 - 20 : 17;
    paintIcon(painter, AppIcon::Play, QRectF(start, (height() - 20) / 2.0, 20, 20), Qt::white, rtl);
    const qreal textLeft = rtl ? start - 6 - textWidth : start + 20 + 6;
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(QRectF(textLeft, 0, textWidth, height()), Qt::AlignCenter, text());
    paintFocusRing(painter, this, box, box.height() / 2);
}

HeroAnimatedItem::HeroAnimatedItem(QWidget *child, int delayMs, QWidget *parent)
    : QWidget(parent), m_child(child), m_delayMs(delayMs)
{
    setAttribute(Qt::WA_TranslucentBackground);
    child->setParent(this);
    // Copies the child's policy once, so a policy set on the child later does not reach the layout
    // through this item.
    setSizePolicy(child->sizePolicy());
}

QSize HeroAnimatedItem::sizeHint() const
{
    const QMargins m = contentsMargins();
    return m_child->sizeHint().grownBy(m);
}

QSize HeroAnimatedItem::minimumSizeHint() const
{
    return m_child->minimumSizeHint().grownBy(contentsMargins());
}

bool HeroAnimatedItem::hasHeightForWidth() const
{
    return m_child->hasHeightForWidth();
}

int HeroAnimatedItem::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // The margins come off the width before the child is asked and go back onto the height it
    // answers, in step with contentsRect() in resizeEvent.
    return m_child->heightForWidth(width - m.left() - m.right()) + m.top() + m.bottom();
}

void HeroAnimatedItem::resizeEvent(QResizeEvent *)
{
    m_child->setGeometry(contentsRect());
}

bool HeroAnimatedItem::isAnimating() const
{
    return m_animation != nullptr;
}

// Also runs at the natural end, from the animation's own finished signal, hence deleteLater()
// rather than delete. Clearing the pointer is what makes isAnimating() false and stops paintEvent
// from drawing over the child. Without a running transition it does nothing.
void HeroAnimatedItem::finish()
{
    if (!m_animation)
        return;
    m_animation->stop();
    m_animation->deleteLater();
    m_animation = nullptr;
    m_outgoing = QPixmap();
    m_incoming = QPixmap();
    m_child->show();
    update();
}

// The order matters: end any running transition, picture the old look, call `change`, then picture
// the new look. The very first key is applied without animation, as there is no earlier look to
// leave. It should not be empty, because an empty string compares equal to the initial null key
// and returns before `change` is called.
void HeroAnimatedItem::setKey(const QString &key, const std::function<void()> &change, bool animate)
{
    if (key == m_key)
        return;
    const bool first = m_key.isNull();
    m_key = key;
    // A key that arrives in mid-transition cuts it short, so the child is visible again with its
    // latest look before that is pictured or replaced.
    finish();
    const bool onScreen = isVisible() && !size().isEmpty();
    QPixmap outgoing;
    if (animate && onScreen && !first)
        outgoing = m_child->grab();
    change();
    updateGeometry();
    if (!animate || !onScreen || first)
        return;
    // The new look is laid out at the item's size before it is pictured.
    m_child->setGeometry(contentsRect());
    m_outgoing = outgoing;
    m_incoming = m_child->grab();
    // Hidden so that the child does not show through beneath the two moving pictures; finish()
    // brings it back.
    m_child->hide();
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // Runs until the slower part is done: a delay of 120 gives 600 ms. The delay stretches the
    // incoming part rather than just postponing it, as paintEvent divides by the same sum.
    m_animation->setDuration(std::max(kOutgoingMs, kIncomingMs + m_delayMs));
    // The animated value itself is unused; it only triggers repaints, and paintEvent works from
    // currentTime().
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] { finish(); });
    m_animation->start();
}

void HeroAnimatedItem::paintEvent(QPaintEvent *)
{
    if (!m_animation)
        return;
    QPainter painter(this);
    const qreal elapsed = m_animation->currentTime();
    // Top-left corner of a picture centred vertically between the margins and shifted down by dy.
    // Whatever the shift pushes past the widget's edge is clipped, so the bottom margin can serve
    // as room for the movement.
    const auto placed = [&](const QPixmap &picture, qreal dy) {
        const QSizeF size = picture.deviceIndependentSize();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Centre-right in a right-to-left page: the reading start.
        const qreal x = rtl ? width() - size.width() : 0;
        return QPointF(x, contentsRect().top() + (contentsRect().height() - size.height()) / 2 + dy);
    };
    if (!m_outgoing.isNull() && elapsed < kOutgoingMs) {
        // The old picture sinks as it fades. Halfway, at 150 ms, t is 0.5 cubed = 0.125, so a 40
        // px picture has opacity 0.875 and sits 0.36 * 40 * 0.125 = 1.8 px lower.
        const qreal t = QEasingCurve(QEasingCurve::InCubic).valueForProgress(elapsed / kOutgoingMs);
        painter.setOpacity(1 - t);
        painter.drawPixmap(placed(m_outgoing, kRise * m_outgoing.deviceIndependentSize().height() * t), m_outgoing);
    }
    const qreal duration = kIncomingMs + m_delayMs;
    // Rescales the time after the first 18 % to 0..1, and the clamp holds it at 0 until then.
    // Without a delay, 270 ms is 270 / 480 = 0.5625 of the run and gives (0.5625 - 0.18) / 0.82,
    // about 0.47; the ease-out turns that into an opacity of about 0.85.
    const qreal progress = std::clamp((elapsed / duration - kIncomingStart) / (1 - kIncomingStart), 0.0, 1.0);
    if (progress > 0 && !m_incoming.isNull()) {
        const qreal t = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress);
        painter.setOpacity(t);
        painter.drawPixmap(placed(m_incoming, kRise * m_incoming.deviceIndependentSize().height() * (1 - t)), m_incoming);
    }
}
