/*
 * Draws the themed look of the page: element tiles, hero title, section headings, backdrop and
 * hero glow, which the ThemedPieces functions hand out as plain widgets together with the panel
 * colours. Pictures are kept and copied instead of being redrawn: tiles in one table for the whole
 * process, the title in its own image, the rest in a PaintCache per widget. Title and headings get
 * their tiles through paintElementTile() as well. For assistive technology a factory installed by
 * the first widget that needs it hides decoration marked by a property and presents title and
 * headings as headings.
 */
#include "features/special_experience/breaking_bad/breaking_bad_skins.h"

#include "core/theme.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/open_experience.h"
#include "features/special_experience/themed_pieces.h"
#include "shared/paint_cache.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace LabSkin {
namespace {

// The same value as LabPaint::kLime, so a change of the lime has to be made in both places.
constexpr QRgb kLime = 0xFFD5F08A;
constexpr QRgb kGold = 0xFFD8A33D;
constexpr QRgb kLightText = 0xFFF0F4E6;
constexpr QRgb kPageGreen = 0xFF06110C;

QColor withAlpha(QRgb rgb, qreal alpha)
{
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(float(alpha));
    return color;
}

// Keeps the top byte as alpha. QColor's own constructor from a QRgb ignores it and would turn
// 0x1FD8A33D into a solid gold.
QColor rgba(QRgb rgb)
{
    return QColor::fromRgba(rgb);
}

// A dynamic property, so that any widget can carry the mark without a class of its own.
const char kHiddenProperty[] = "labAccessibleHidden";

// Stands in for a decorative widget: invisible, without text and without children, so widgets
// inside a hidden one are not reached through it either.
class HiddenAccessible : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
    QString text(QAccessible::Text) const override { return {}; }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
};

// Its drawing says nothing of itself: assistive technology reads `accessibleName` as a heading.
class HeadingAccessible : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Heading) {}
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
};

// Returning nullptr means this factory has no answer, and Qt goes on to the usual interface, so
// other widgets are unaffected. The hidden mark is tested first and therefore wins over the
// heading role.
QAccessibleInterface *labAccessible(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    if (widget->property(kHiddenProperty).toBool())
        return new HiddenAccessible(widget);
    if (qobject_cast<LabBreakingBadTitle *>(widget) || qobject_cast<LabSectionHeading *>(widget))
        return new HeadingAccessible(widget);
    return nullptr;
}

void installAccessibleFactory()
{
    // The initialiser of a function static runs once, so the first call installs the factory and
    // later ones do nothing.
    static const bool installed = [] {
        QAccessible::installFactory(labAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

// How far a tile's shadow reaches past its square.
qreal shadowReach(qreal side)
{
    // 0.1 is the shadow's offset in drawTile() and 0.51 is one and a half times its blur of 0.34;
    // raise them together or the image cuts the shadow off. A side of 40 gives 24.4, rounded up to
    // 25, plus 1: 26.
    return std::ceil(0.1 * side + 0.51 * side) + 1;
}

QFont pixelFont(qreal px, int weight)
{
    QFont font(Theme::kFontFamily);
    // Pixel sizes are whole and must be above 0. The number on a 34 px tile, 0.16 of the side,
    // comes to 5.44 and is set at 5.
    font.setPixelSize(std::max(1, int(std::lround(px))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Corners, shadow and type sizes are shares of the side, so a tile looks alike at any size; only
// the small text offsets and the border are fixed in pixels. The order is shadow, fill, border,
// texts, bar, each over the last.
void drawTile(QPainter &p, const QRectF &square, const QString &symbol, const QString &number)
{
    const qreal s = square.width();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath shape;
    shape.addRoundedRect(square, 0.12 * s, 0.12 * s);
    ExperienceKit::paintBoxShadow(p, shape, {withAlpha(0xFF9DCC48, 0.18), {0, 0.1 * s}, 0.34 * s, 0});
    QLinearGradient fill(square.topLeft(), square.bottomRight());
    fill.setColorAt(0, rgba(0xFF557C3B));
    fill.setColorAt(0.52, rgba(0xFF1A3B25));
    fill.setColorAt(1, rgba(0xFF0B2115));
    p.fillPath(shape, fill);
    QPainterPath border;
    // Inset by half a pixel so that the 1 px line lies fully inside the square.
    border.addRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 0.12 * s, 0.12 * s);
    p.strokePath(border, QPen(withAlpha(kLime, 0.62), 1));

    // Both texts run left to right whatever the page's direction.
    p.setLayoutDirection(Qt::LeftToRight);
    p.setFont(pixelFont(0.16 * s, QFont::Normal));
    p.setPen(rgba(kLime));
    const QRectF numberBox(square.left(), square.top() + 4, square.width() - 5, 0.16 * s * 1.4);
    p.drawText(numberBox, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, number);
    p.setFont(pixelFont(0.5 * s, QFont::Bold));
    p.setPen(rgba(0xFFF0F3E5));
    // The box starts 5 px lower, which moves the centred symbol down by 2.5 px, away from the
    // number.
    p.drawText(square.adjusted(0, 5, 0, 0), Qt::AlignCenter | Qt::TextSingleLine, symbol);

    const qreal bar = tileBarHeight(s);
    // For a side of 40 the bar is 30.4 wide and 1 high, 4.8 in from the left, and ends 3.6 above
    // the bottom edge.
    p.fillRect(QRectF(square.left() + 0.12 * s, square.bottom() - 0.09 * s - bar, s - 0.24 * s, bar),
               withAlpha(kGold, 0.72));
}

// Tiles are made once per look and pixel ratio; a scrolled page only copies them.
const QImage &tileImage(qreal side, const QString &symbol, const QString &number, qreal ratio)
{
    static QHash<QString, QImage> made;
    // All that changes the picture has to be in the key. A 40 px barium tile at ratio 2 is stored
    // as Ba|56|40|2.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(symbol, number).arg(side).arg(ratio);
    auto found = made.constFind(key);
    if (found != made.constEnd())
        return *found;
    // Keeps the table bounded: with 65 images stored the next new one empties it, and tiles still
    // on the page are made again when they are next painted. References returned earlier do not
    // outlive this, so callers draw from them at once.
    if (made.size() > 64)
        made.clear();
    const qreal reach = shadowReach(side);
    // The shadow needs its reach on all four sides: a side of 40 takes 92 by 92, or 184 by 184
    // device pixels at ratio 2.
    const QSizeF logical(side + 2 * reach, side + 2 * reach);
    QImage image((logical * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    drawTile(p, QRectF(reach, reach, side, side), symbol, number);
    // Painting ends before the image goes into the table, so no painter is open on it when it is
    // copied.
    p.end();
    return *made.insert(key, image);
}

// The hero title's parts, left to right.
struct TitleMetrics {
    // The tile's side, the letters' pixel size and the space between the letters and the second
    // tile.
    qreal tile, textPx, gap;
};
TitleMetrics titleMetrics(bool compact)
{
    return compact ? TitleMetrics{42, 27, 7} : TitleMetrics{56, 43, 11};
}

qreal textWidth(const QFont &font, const QString &text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

constexpr qreal kTitleShadowBlur = 22;

} // namespace

qreal tileBarHeight(qreal side)
{
    // Up to a side of 40 the bar stays at 1 px, so it does not fade away on small tiles; 56 gives
    // 1.4.
    return std::max<qreal>(1, 0.025 * side);
}

void paintElementTile(QPainter &painter, QPointF topLeft, qreal side, const QString &symbol, const QString &number)
{
    // The ratio comes from the device painted on, so a tile drawn into a prepared image is as
    // sharp as one drawn straight onto a widget.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal reach = shadowReach(side);
    // `topLeft` is the corner of the square, not of the image: the picture is shifted back by its
    // margin, and the shadow falls outside the square the caller laid out.
    painter.drawImage(topLeft - QPointF(reach, reach), tileImage(side, symbol, number, ratio));
}

// The mark is read when Qt asks for the widget's interface, so it belongs in the constructor, as
// with the widgets here.
void hideFromAccessibility(QWidget *widget)
{
    installAccessibleFactory();
    widget->setProperty(kHiddenProperty, true);
}

bool isHiddenFromAccessibility(const QWidget *widget)
{
    return widget && widget->property(kHiddenProperty).toBool();
}

LabElementTile::LabElementTile(const QString &symbol, const QString &number, int side, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_number(number)
{
    setObjectName(QStringLiteral("lab-element-tile"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(side, side);
    hideFromAccessibility(this);
}

void LabElementTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintElementTile(painter, {0, 0}, width(), m_symbol, m_number);
}

LabBreakingBadTitle::LabBreakingBadTitle(const QString &title, bool compact, QWidget *parent)
    : QWidget(parent), m_compact(compact)
{
    installAccessibleFactory();
    setObjectName(QStringLiteral("lab-breaking-bad-title"));
    setAccessibleName(title);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth() only when the policy says so; without this the title would
    // keep its full height when scaled down.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The unscaled width is tile, "eaking", gap, tile, "d". These terms have to match the positions in
// paintEvent(), or the scaling would be worked out for another width than the one drawn.
QSizeF LabBreakingBadTitle::naturalSize() const
{
    const TitleMetrics m = titleMetrics(m_compact);
    const QFont font = pixelFont(m.textPx, QFont::Black);
    const qreal width = 2 * m.tile + textWidth(font, QStringLiteral("eaking")) + m.gap + textWidth(font, QStringLiteral("d"));
    return {std::ceil(width), std::max(m.tile, m.textPx)};
}

// A title 400 wide in a width of 300 is scaled by 0.75, so its height of 56 becomes 42. The first
// test guards the division.
qreal LabBreakingBadTitle::scaleFor(int width) const
{
    const QSizeF natural = naturalSize();
    return natural.width() <= 0 ? 1.0 : std::min<qreal>(1, width / natural.width());
}

int LabBreakingBadTitle::heightForWidth(int width) const
{
    return int(std::ceil(naturalSize().height() * scaleFor(width)));
}

QSize LabBreakingBadTitle::sizeHint() const
{
    return naturalSize().toSize();
}

void LabBreakingBadTitle::paintEvent(QPaintEvent *)
{
    const TitleMetrics m = titleMetrics(m_compact);
    const QSizeF natural = naturalSize();
    const qreal margin = kTitleShadowBlur * 1.5;
    const qreal ratio = devicePixelRatioF();
    // The picture is made at natural size and depends only on the ratio and m_compact, which is
    // fixed at construction. A resize changes just the scale used below and needs no new picture.
    if (m_picture.isNull() || m_picture.devicePixelRatio() != ratio) {
        const QFont font = pixelFont(m.textPx, QFont::Black);
        const QSizeF logical(natural.width() + 2 * margin, natural.height() + 2 * margin);
        // The letters first, to blur their shadow beneath them.
        QImage letters((logical * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        letters.setDevicePixelRatio(ratio);
        // Copied for its size and ratio only; the pixels are not set yet, and drawLetters() clears
        // each image before use.
        QImage shadow = letters;
        const qreal eakingAt = m.tile, baAt = m.tile + textWidth(font, QStringLiteral("eaking")) + m.gap;
        const qreal dAt = baAt + m.tile;
        const auto drawLetters = [&](QImage &image, const QColor &color) {
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setLayoutDirection(Qt::LeftToRight);
            p.setFont(font);
            p.setPen(color);
            p.translate(margin, margin);
            // A line box centred on the height. The text boxes are as wide as the whole title,
            // more than either text needs, so nothing is cut.
            const QRectF line(0, (natural.height() - m.textPx) / 2, natural.width(), m.textPx);
            p.drawText(QRectF(eakingAt, line.top(), natural.width(), line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("eaking"));
            p.drawText(QRectF(dAt, line.top(), natural.width(), line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("d"));
        };
        drawLetters(shadow, Qt::black);
        // The blur works on device pixels, hence the ratio: 11 at ratio 1 and 22 at ratio 2 look
        // the same on screen.
        shadow = ExperienceKit::blurred(shadow, kTitleShadowBlur / 2 * ratio);
        drawLetters(letters, rgba(kLightText));
        m_picture = QImage((logical * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter p(&m_picture);
        p.drawImage(QPointF(0, 0), shadow);
        p.drawImage(QPointF(0, 0), letters);
        const qreal tileTop = margin + (natural.height() - m.tile) / 2;
        // The tiles go on after the letters, so their squares cover the letters' shadow where it
        // spreads beneath them.
        paintElementTile(p, {margin, tileTop}, m.tile, QStringLiteral("Br"), QStringLiteral("35"));
        paintElementTile(p, {margin + baAt, tileTop}, m.tile, QStringLiteral("Ba"), QStringLiteral("56"));
    }
    // Scaled down to the width, never up; centred on the left.
    const qreal scale = scaleFor(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(0, (height() - natural.height() * scale) / 2);
    painter.scale(scale, scale);
    // Puts the first tile's edge at 0, with the 33 px shadow margin hanging outside.
    painter.drawImage(QPointF(-margin, -margin), m_picture);
}

LabSectionHeading::LabSectionHeading(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
    installAccessibleFactory();
    setObjectName(QStringLiteral("lab-section-heading"));
    setAccessibleName(title);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LabSectionHeading::paintEvent(QPaintEvent *)
{
    // The page scrolls under and the blueprint moves over the heading on every frame: its title is
    // shaped and elided once per size, not again on each of them.
    QPainter target(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The direction is handed to the cache because a mirrored heading has the same size but is
    // another picture.
    m_cache.draw(target, this, rtl ? 1 : 0, [this, rtl](QPainter &painter) { paintHeading(painter, rtl); });
}

void LabSectionHeading::paintHeading(QPainter &painter, bool rtl)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = width(), h = height();
    // Start to end: tile, 10, title, 34 px rule, 6, 5 px dot.
    const qreal tile = 34, rule = 34, dot = 5;
    const qreal tail = rule + 6 + dot;
    // Turns a distance from the start edge into an x, so the parts are laid out once for both
    // directions. In a width of 400 the 34 px tile is at 0 left to right and at 366 right to left.
    const auto at = [&](qreal start, qreal length) { return rtl ? w - start - length : start; };
    const LabElement element = labSectionElement(m_title);
    paintElementTile(painter, {at(0, tile), (h - tile) / 2}, tile, element.symbol, element.number);

    QFont font = Theme::font(Theme::TextStyle::TitleLarge, QFont::Black);
    const qreal titleStart = tile + 10;
    // What the title may take once tile, gap, rule and dot have their places: 311 of 400. The
    // floor of 0 keeps a very narrow heading from asking for a negative width.
    const qreal room = std::max<qreal>(0, w - titleStart - tail);
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(m_title, rtl ? Qt::ElideLeft : Qt::ElideRight, room);
    // The box is no wider than the text, so the rule follows the words and not the edge of the
    // heading. A 120 px title ends at 164, the rule at 198, and the dot runs from 204 to 209.
    const qreal textW = std::min(room, metrics.horizontalAdvance(shown));
    painter.setFont(font);
    painter.setPen(rgba(kLightText));
    painter.drawText(QRectF(at(titleStart, textW), 0, textW, h), Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextSingleLine,
                     shown);
    const qreal ruleStart = titleStart + textW;
    painter.fillRect(QRectF(at(ruleStart, rule), h / 2 - 0.5, rule, 1), withAlpha(kGold, 0.72));
    painter.setPen(Qt::NoPen);
    painter.setBrush(rgba(kGold));
    painter.drawEllipse(QRectF(at(ruleStart + rule + 6, dot), (h - dot) / 2, dot, dot));
}

} // namespace LabSkin

namespace {

class LabPageBackdrop : public QWidget {
public:
    explicit LabPageBackdrop(QWidget *child)
    {
        setObjectName(QStringLiteral("lab-page-backdrop"));
        // Promises Qt that each paint covers the whole widget, so nothing is cleared beforehand.
        // The solid page green below keeps that promise; the gradients have translucent parts and
        // could not do so alone.
        setAttribute(Qt::WA_OpaquePaintEvent);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Without a child this is a bare background. Otherwise the layout makes the child part of
        // this widget, and it is deleted along with it.
        if (child)
            layout->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        m_cache.draw(painter, this, 0, [this](QPainter &p) {
            const QRectF box = rect();
            p.fillRect(box, LabSkin::rgba(LabSkin::kPageGreen));
            // Ends in the same solid green as the base fill, so the glow has no visible rim.
            p.fillRect(box, ExperienceKit::radialGradient(box, {0.72, -0.72}, 1.12,
                                                          {LabSkin::rgba(0xB330542A), LabSkin::rgba(LabSkin::kPageGreen)}));
            p.fillRect(box, ExperienceKit::linearGradient(box, {-1, -1}, {1, 1},
                                                          {LabSkin::rgba(0x1FD8A33D), LabSkin::rgba(0x00102318),
                                                           LabSkin::rgba(0x291C4A2C)},
                                                          {0, 0.44, 1}));
        });
        Q_UNUSED(event);
    }

private:
    PaintCache m_cache;
};

// A decorative layer for the hero: clicks pass through it, assistive technology skips it, and its
// fills are translucent, so what lies beneath still shows.
class LabHeroGlow : public QWidget {
public:
    LabHeroGlow()
    {
        setObjectName(QStringLiteral("lab-hero-glow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        LabSkin::hideFromAccessibility(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_cache.draw(painter, this, 0, [this](QPainter &p) {
            const QRectF box = rect();
            p.fillRect(box, LabSkin::rgba(0x33284B23));
            p.fillRect(box, ExperienceKit::linearGradient(box, {1, -1}, {-1, 1},
                                                          {LabSkin::rgba(0x725F7835), LabSkin::rgba(0x19364D31),
                                                           LabSkin::rgba(0xE00A160E)},
                                                          {0, 0.42, 1}));
            p.fillRect(box, ExperienceKit::radialGradient(box, {-0.62, 0.22}, 0.72,
                                                          {LabSkin::withAlpha(LabSkin::kGold, 0.16), QColor(Qt::transparent)}));
        });
    }

private:
    PaintCache m_cache;
};

} // namespace

namespace ThemedPieces {

// Like the other makers below, returns a widget without a parent; the caller has to put it in a
// layout or give it one, which then owns it.
QWidget *labPageBackdrop(QWidget *child)
{
    return new LabPageBackdrop(child);
}

QWidget *labHeroGlow()
{
    return new LabHeroGlow;
}

QWidget *labBreakingBadTitle(const QString &title, bool compact)
{
    return new LabSkin::LabBreakingBadTitle(title, compact);
}

QWidget *labSectionHeading(const QString &title)
{
    return new LabSkin::LabSectionHeading(title);
}

QWidget *labElementTile(const QString &symbol, const QString &number, int size)
{
    return new LabSkin::LabElementTile(symbol, number, size);
}

PanelPalette labPanelPalette()
{
    // Filled by position, with the fill first and the border second, as paintLabSurface() uses
    // them. The fill is not quite solid, so a little of the page shows through.
    return {LabSkin::withAlpha(0xFF102719, 0.86), LabSkin::withAlpha(LabSkin::kLime, 0.24),
            LabSkin::withAlpha(0xFF9DCC48, 0.14)};
}

} // namespace ThemedPieces
