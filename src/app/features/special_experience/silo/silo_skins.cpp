// The Silo look of the detail page and its hero: the painted backdrop, steel panels, headings with an
// amber marker, label plates, vents, the poster console, the stencilled title, the hero's frame, the
// dials and the mechanical play button. Each piece draws only what its arguments say; the callers
// build them while the Silo look is on.
#include "features/special_experience/silo/silo_skins.h"

#include "core/theme.h"
#include "features/special_experience/experience_host.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/open_experience.h"
#include "features/special_experience/themed_pieces.h"
#include "shared/controls.h"
#include "shared/icons.h"
#include "shared/ink_ripple.h"
#include "shared/paint_cache.h"
#include "shared/text_bounds.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

using ExperienceKit::scatterHash;
using Theme::withAlpha;

namespace {

const QColor kAmber(0xE3, 0xA6, 0x3A);
const QColor kLamp(0xFF, 0xD4, 0x7B);
const QColor kBone(0xF2, 0xE8, 0xD4);

// The spacing is in pixels added to each letter, so a text's width has to be measured with this
// same font, as the plates and the title do.
QFont stencil(int pixelSize, double spacing)
{
    QFont font = Theme::font(Theme::TextStyle::LabelSmall, QFont::Black);
    font.setPixelSize(pixelSize);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// The picture kept under `key` among the last few made, else the one `make` paints.
template<typename Key>
QImage keptPicture(std::vector<std::pair<Key, QImage>> &kept, const Key &key, const std::function<QImage()> &make)
{
    // A copy of the shared image, so the trimming below cannot take it away from the caller.
    const QImage picture = ExperienceKit::keptAmong(kept, key, 12, make);
    // A window dragged through many sizes would otherwise keep a full-window picture of each.
    constexpr qsizetype kMaxBytes = 48 << 20;
    // The front entry stays whatever its size; from the first later one that takes the sum past 48
    // MiB, the rest go. A 1920 by 1080 picture takes 8,294,400 bytes, so six fit and a seventh is
    // dropped.
    qsizetype bytes = 0;
    for (auto at = kept.begin(); at != kept.end(); ++at) {
        bytes += at->second.sizeInBytes();
        if (at != kept.begin() && bytes > kMaxBytes) {
            kept.erase(at, kept.end());
            break;
        }
    }
    return picture;
}

// Paints `paint` once per size into a picture and shows that picture until the size changes. The
// theme's pieces are built anew each time the theme comes on: the pictures of the last few sizes
// are kept across them, so coming back paints nothing again.
class CachedPainting : public QWidget {
public:
    using Paint = void (*)(QPainter &, const QSizeF &);
    // An opaque painting covers its whole box: its picture is copied, not blended, over what lies below.
    explicit CachedPainting(Paint paint, QWidget *parent = nullptr, bool opaque = false)
        : QWidget(parent), m_paint(paint), m_opaque(opaque)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        // Set just for paintings that fill their box: Qt then leaves the area unprepared, and a
        // gap would show stale pixels.
        setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal dpr = devicePixelRatioF();
        // The widget holds its own reference, so a repaint at an unchanged size does not even
        // search the kept list.
        if (m_picture.isNull() || m_pictureFor != size()) {
            m_picture = picture(m_paint, size(), dpr, m_opaque);
            m_pictureFor = size();
        }
        QPainter painter(this);
        painter.drawImage(0, 0, m_picture);
    }

private:
    static QImage picture(Paint paint, QSize size, qreal dpr, bool opaque)
    {
        using Key = std::tuple<Paint, QSize, qreal, bool>;
        // One list serves all instances; the paint function is part of the key, so two paintings
        // of the same size do not get each other's picture.
        static std::vector<std::pair<Key, QImage>> kept;
        // A static initialiser runs once, so the callback that empties the list is registered once
        // however many pictures are asked for.
        [[maybe_unused]] static const bool released = (releaseKeptPicturesWhenEnded(ExperienceKind::Silo, [] { kept.clear(); }), true);
        return keptPicture(kept, Key{paint, size, dpr, opaque}, [&] {
            // Sized in device pixels but painted in logical ones: 800 by 600 at a ratio of 1.5
            // gives 1200 by 900 pixels, while `paint` still sees 800 by 600.
            QImage picture(size * dpr, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(dpr);
            picture.fill(Qt::transparent);
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            paint(p, QSizeF(size));
            // The painter has to let go of the image before it is handed out.
            p.end();
            return picture;
        });
    }

    Paint m_paint;
    bool m_opaque;
    QImage m_picture;
    QSize m_pictureFor;
};

void paintBackdrop(QPainter &p, const QSizeF &size)
{
    const QRectF box(QPointF(0, 0), size);
    p.fillRect(box, ExperienceKit::linearGradient(box, {0, -1}, {0, 1},
                                                  {QColor(0x25, 0x28, 0x23), QColor(0x11, 0x14, 0x11), QColor(0x08, 0x0A, 0x09)}));
    p.setPen(QPen(withAlpha(QColor(0x77, 0x73, 0x61), 0.13), 1));
    // The seams come from a function of the size alone, so their spacing stays fixed and a larger
    // page shows more of them.
    const SiloBackdropGrid grid = siloBackdropGrid(size);
    for (double y : grid.rows)
        p.drawLine(QPointF(0, y), QPointF(size.width(), y));
    for (double x : grid.columns)
        p.drawLine(QPointF(x, 0), QPointF(x, size.height()));
    p.setPen(QPen(withAlpha(QColor(0xD6, 0xC8, 0xA8), 0.045), 0.8));
    // Scratches placed by a hash of their index, so they fall at the same relative spots on each
    // painting. A hash of 0.5 gives one 0.5 * 92 + 18 = 64 px across, rising by 4.
    for (int i = 0; i < 42; ++i) {
        const QPointF from(scatterHash(41 * i + 5) * size.width(), scatterHash(67 * i + 9) * size.height());
        p.drawLine(from, from + QPointF(scatterHash(23 * i) * 92 + 18, -4));
    }
    // Painted last, so the amber strip along the top lies over the seams and scratches.
    p.fillRect(QRectF(0, 0, size.width(), 4), withAlpha(kAmber, 0.52));
}

// The page's scrolling body over the painted backdrop.
class DetailBackdrop : public QWidget {
public:
    explicit DetailBackdrop(QWidget *child)
    {
        setObjectName(QStringLiteral("silo-detail-backdrop"));
        // Both cover the whole page with opaque paint, so nothing below them is painted.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Kept out of the layout below: it has to lie under the child over the full page, so
        // resizeEvent() sizes it by hand.
        auto *painting = new CachedPainting(paintBackdrop, this, true);
        painting->setObjectName(QStringLiteral("silo-backdrop-painter"));
        m_painting = painting;
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The layout makes the child a child widget of this one; with null the backdrop stands
        // alone.
        if (child)
            layout->addWidget(child);
        // Puts the painting beneath the page's content, which would otherwise depend on the order
        // of creation.
        painting->lower();
    }

protected:
    void resizeEvent(QResizeEvent *) override { m_painting->setGeometry(rect()); }
    // Declared opaque, so the widget must fill its whole area itself; the colour is the gradient's
    // last stop.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0x08, 0x0A, 0x09)); }

private:
    QWidget *m_painting;
};

void paintSteel(QPainter &p, const QSizeF &size, bool emphasis)
{
    const QRectF box(QPointF(0, 0), size);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    // Emphasis warms just the first stop; the middle and the far corner are the same on both kinds
    // of plate.
    fill.setColorAt(0, emphasis ? QColor(0x50, 0x45, 0x28) : QColor(0x34, 0x38, 0x32));
    fill.setColorAt(0.48, QColor(0x19, 0x1C, 0x19));
    fill.setColorAt(1, QColor(0x29, 0x2C, 0x27));
    p.fillRect(box, fill);
    p.setPen(QPen(withAlpha(Qt::black, 0.16), 1));
    for (int i = 0; i < 15; ++i) {
        const double x1 = scatterHash(17 * i + 7) * size.width();
        // Cut off at the plate's right edge: on a width of 300, a scratch from 270 with a hash of
        // 0.5 would end at 270 + 34 + 65 = 369 and stops at 300.
        const double x2 = std::clamp(x1 + 34 + scatterHash(29 * i) * 130, 0.0, size.width());
        const double y = scatterHash(37 * i + 4) * size.height();
        p.drawLine(QPointF(x1, y), QPointF(x2, y + 1));
    }
}

void paintHardware(QPainter &p, const QSizeF &size)
{
    const QRectF box(QPointF(0, 0), size);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(QColor(0x8E, 0x84, 0x6C), 0.64), 1.4));
    // An inset of 0.8 is just over half of the 1.4 pen, so the stroke is not cut at the widget's
    // edge.
    p.drawRect(box.adjusted(0.8, 0.8, -0.8, -0.8));
    p.setPen(QPen(withAlpha(Qt::black, 0.82), 1));
    p.drawRect(box.adjusted(4, 4, -4, -4));
    // The screws are filled discs without outline; the stripes below need a pen again and set
    // their own.
    p.setPen(Qt::NoPen);
    const double w = size.width();
    const double h = size.height();
    // Each screw is built from the back: a dark hole, the head, then a glint moved up and to the
    // left. The centres lie 8 px in from both edges.
    for (QPointF screw : {QPointF(8, 8), QPointF(w - 8, 8), QPointF(8, h - 8), QPointF(w - 8, h - 8)}) {
        p.setBrush(QColor(0, 0, 0, 0xDD));
        p.drawEllipse(screw, 4, 4);
        p.setBrush(QColor(0x5E, 0x5B, 0x50));
        p.drawEllipse(screw, 2.8, 2.8);
        p.setBrush(QColor(0xC8, 0xB9, 0x91));
        p.drawEllipse(screw + QPointF(-0.8, -0.8), 0.8, 0.8);
    }
    p.setPen(QPen(withAlpha(kAmber, 0.46), 3));
    // Each stripe climbs 7 px over 7 px, a slope of 45 degrees, just above the bottom edge.
    for (double d : siloHazardStripes(w))
        p.drawLine(QPointF(d, h - 2), QPointF(d + 7, h - 9));
}

QImage paintedSteel(QSize size, qreal radius, bool emphasis);

// The steel of a plate with its shadows. The theme's panels are built anew each time the theme
// comes on; the plates of the last few sizes are kept, so coming back paints no shadow again.
QImage steelPicture(QSize size, qreal radius, bool emphasis)
{
    using Key = std::tuple<QSize, qreal, bool>;
    static std::vector<std::pair<Key, QImage>> kept;
    [[maybe_unused]] static const bool released = (releaseKeptPicturesWhenEnded(ExperienceKind::Silo, [] { kept.clear(); }), true);
    // Radius and emphasis are in the key because plates of equal size can differ in both.
    return keptPicture(kept, Key{size, radius, emphasis}, [&] { return paintedSteel(size, radius, emphasis); });
}

QImage paintedSteel(QSize size, qreal radius, bool emphasis)
{
    QImage steel(size, QImage::Format_ARGB32_Premultiplied);
    // What lies outside the rounded shape has to start clear, so the page shows through at the
    // corners.
    steel.fill(Qt::transparent);
    QPainter p(&steel);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(0, 0), QSizeF(size));
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    // The shadows fall within the panel's own box: they darken and warm its rim.
    ExperienceKit::paintRoundedBoxShadow(p, box, radius, {withAlpha(Qt::black, 0.68), {0, 9}, 18, 0});
    if (emphasis)
        ExperienceKit::paintRoundedBoxShadow(p, box, radius, {withAlpha(kAmber, 0.17), {}, 20, 0});
    // Set after the shadows, which must reach past the rounded shape, and before the steel, which
    // must not.
    p.setClipPath(shape);
    paintSteel(p, box.size(), emphasis);
    p.end();
    return steel;
}

// A steel plate around `content`: the steel behind it, screws, edges and stripes in front of it.
class SteelPanel : public QWidget {
public:
    SteelPanel(QWidget *content, qreal radius, bool emphasis) : m_radius(radius), m_emphasis(emphasis)
    {
        setObjectName(QStringLiteral("silo-industrial-panel"));
        setProperty("emphasis", emphasis);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (content)
            layout->addWidget(content);
        // The screws and edges are a widget of their own because a parent paints beneath its
        // children: drawn in paintEvent() they would vanish under the content.
        m_hardware = new CachedPainting(paintHardware, this);
        // The overlay covers the whole panel, so without this it would take the clicks meant for
        // the content.
        m_hardware->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_hardware->raise();
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_hardware->setGeometry(rect());
        // Raised again on each resize, in case a widget added since the constructor lies above it.
        m_hardware->raise();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        // The hardware paints square edges; the mask cuts them to the plate's rounded corners. It
        // depends on the size, so it is made anew here.
        m_hardware->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    void paintEvent(QPaintEvent *) override
    {
        // Asks for the shared picture just when the size has changed; a plain repaint copies the
        // one held here.
        if (m_steel.isNull() || m_steelFor != size()) {
            m_steel = steelPicture(size(), m_radius, m_emphasis);
            m_steelFor = size();
        }
        QPainter(this).drawImage(0, 0, m_steel);
    }

private:
    qreal m_radius;
    bool m_emphasis;
    QWidget *m_hardware;
    QImage m_steel;
    QSize m_steelFor;
};

void paintVentSlots(QPainter &p, const QRectF &box)
{
    // Five slots of 3 px stand between six equal gaps. At a width of 54 the gap is (54 - 15) / 6 =
    // 6.5, so the slots start at 6.5, 16, 25.5, 35 and 44.5.
    const double gap = (box.width() - 5 * 3) / 6;
    const double top = box.top() + (box.height() - 17) / 2;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        const QRectF slot(box.left() + gap * (i + 1) + 3 * i, top, 3, 17);
        p.setBrush(QColor(0x54, 0x57, 0x4E));
        // The lighter shape goes first, 1 px to the right; the dark slot then covers all but a
        // thin lit edge.
        p.drawRoundedRect(slot.translated(1, 0), 2, 2);
        p.setBrush(QColor(0x09, 0x0A, 0x09));
        p.drawRoundedRect(slot, 2, 2);
    }
}

class Vent : public QWidget {
public:
    explicit Vent(int width)
    {
        setObjectName(QStringLiteral("silo-vent"));
        setFixedSize(width, 22);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // The page scrolls see-through over the backdrop, so every frame repaints it: kept.
    void paintEvent(QPaintEvent *) override
    {
        QPainter target(this);
        // The key is constant because nothing but the widget's box changes the drawing.
        m_cache.draw(target, this, 0, [this](QPainter &p) {
            p.setRenderHint(QPainter::Antialiasing);
            paintVentSlots(p, rect());
        });
    }

private:
    PaintCache m_cache;
};

// label, a rule to the vent, the vent: always left to right.
class FilePlate : public QWidget {
public:
    explicit FilePlate(const QString &label) : m_label(label)
    {
        setObjectName(QStringLiteral("silo-file-plate"));
        setProperty("plateText", label);
        // Fixed, so a right-to-left page does not mirror the row and put the vent over the painted
        // label.
        setLayoutDirection(Qt::LeftToRight);
        setFixedHeight(22);
        // The label is painted, not a widget, so this is how assistive technology gets its text.
        setAccessibleName(label);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // Keeps free the room where paintEvent() draws the label and the rule, and pushes the vent
        // to the right end.
        row->addStretch(1);
        row->addSpacing(8);
        row->addWidget(new Vent(54));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter target(this);
        // The label's hash is the key, as the text decides both the lettering and where the rule
        // begins.
        m_cache.draw(target, this, qHash(m_label), [this](QPainter &p) {
            const QFont font = stencil(9, 1.25);
            p.setFont(font);
            p.setPen(QColor(0x97, 0x8B, 0x74));
            const double textWidth = QFontMetricsF(font).horizontalAdvance(m_label);
            p.setLayoutDirection(Qt::LeftToRight);
            p.drawText(QRectF(0, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter, m_label);
            const double ruleFrom = textWidth + 10;
            // Must match the row built in the constructor: the vent's 54 px and the 8 px before
            // it. At a width of 300 with a text of 100, the rule runs from 110 to 238.
            const double ruleTo = width() - 54 - 8;
            // With a long label or a narrow plate no room is left, and the rule is skipped instead
            // of drawn backwards.
            if (ruleTo > ruleFrom)
                p.fillRect(QRectF(ruleFrom, height() / 2.0, ruleTo - ruleFrom, 1), QColor(0x71, 0x6A, 0x5B));
        });
    }

private:
    QString m_label;
    PaintCache m_cache;
};

// A title beside a painted marker and a small tag. The labels are widgets in a row that mirrors
// with the page; the marker is painted, so paintEvent() has to follow the direction itself.
class SectionHeading : public QWidget {
public:
    explicit SectionHeading(const QString &title)
    {
        setObjectName(QStringLiteral("silo-industrial-section-heading"));
        setFixedHeight(48);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // Room for the 7 px marker that paintEvent() draws, and 11 px between it and the title.
        row->addSpacing(7 + 11);
        auto *label = new ElidedLabel(title);
        QFont font = Theme::font(Theme::TextStyle::TitleLarge, QFont::Black);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
        label->setTextFont(font);
        label->setColor(kBone);
        label->setObjectName(QStringLiteral("section-title"));
        // The title alone stretches, so in a narrow heading it gives way while the tag keeps its
        // width.
        row->addWidget(label, 1);
        row->addSpacing(12);
        auto *tag = new ElidedLabel(QStringLiteral("SILO // 18"));
        tag->setTextDirection(Qt::LeftToRight);
        tag->setTextFont(stencil(9, 1.2));
        tag->setColor(QColor(0x8C, 0x80, 0x6A));
        // Rounded up with 2 px to spare, so that the tag is not elided for a fraction of a pixel:
        // a text of 61.3 gets 64.
        tag->setFixedWidth(int(std::ceil(QFontMetricsF(stencil(9, 1.2)).horizontalAdvance(tag->text()))) + 2);
        row->addWidget(tag);
    }

protected:
    // The marker's glow is a blur: painted once per size, not on every scrolled frame.
    void paintEvent(QPaintEvent *) override
    {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QPainter target(this);
        // The direction is the key, so a change of direction paints the marker anew on the other
        // side.
        m_cache.draw(target, this, rtl, [this, rtl](QPainter &p) {
            p.setRenderHint(QPainter::Antialiasing);
            // Centred in the height: (48 - 31) / 2 puts its top at 8.5.
            const QRectF marker(rtl ? width() - 7 : 0, (height() - 31) / 2.0, 7, 31);
            QPainterPath shape;
            shape.addRoundedRect(marker, 2, 2);
            // The glow comes before the marker, which covers the glow's middle.
            ExperienceKit::paintBoxShadow(p, shape, {withAlpha(kAmber, 0.75), {}, 10, 0});
            p.setPen(QPen(QColor(0x5D, 0x39, 0x08), 1));
            p.setBrush(kLamp);
            p.drawPath(shape);
        });
    }

private:
    PaintCache m_cache;
};

// The poster in its console: the picture above two stencilled labels.
class ConsoleFace : public QWidget {
public:
    explicit ConsoleFace(QWidget *poster) : m_poster(poster)
    {
        setObjectName(QStringLiteral("silo-poster-console-face"));
        if (poster) {
            poster->setParent(this);
            // Installed after setParent(), so the filter meets later changes of parent and not
            // this one.
            poster->installEventFilter(this);
        }
    }

protected:
    // The poster is the page's: it leaves the console without the console's rounded clip.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Tells the poster's move to another parent from an event that leaves it here. Once it has
        // gone, the filter goes too.
        if (watched == m_poster && event->type() == QEvent::ParentChange && m_poster->parentWidget() != this) {
            m_poster->clearMask();
            m_poster->removeEventFilter(this);
        }
        // The event is watched, not consumed; the poster still handles it.
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent *) override
    {
        if (!m_poster)
            return;
        // Leaves 9 px at the top and sides and 32 below for the labels: a face of 200 by 300 gives
        // a poster of 182 by 259. The bounds keep a very small face from giving a negative size.
        const QRect box(9, 9, std::max(0, width() - 18), std::max(0, height() - 9 - 32));
        m_poster->setGeometry(box);
        QPainterPath clip;
        // A mask is in the poster's own coordinates, so the clip starts at 0, 0 and not at the
        // box's corner.
        clip.addRoundedRect(QRectF(0, 0, box.width(), box.height()), 4, 4);
        m_poster->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The labels' row runs left to right on either side of the page.
        p.setLayoutDirection(Qt::LeftToRight);
        const QFont font = stencil(8, 1.1);
        p.setFont(font);
        // Lies in the 32 px kept below the poster: at a height of 300 the poster ends at 268 and
        // the row runs from 278 to 292.
        const QRectF row(12, height() - 8 - 14, width() - 24, 14);
        p.setPen(QColor(0x93, 0x88, 0x73));
        // Both labels share this one rectangle, held to its opposite ends by their absolute
        // alignments.
        p.drawText(row, Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter, QStringLiteral("CLEAN AIR"));
        p.setPen(kLamp);
        p.drawText(row, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter, QStringLiteral("S-018"));
    }

private:
    // The page owns the poster and may delete it first; the pointer then turns null and
    // resizeEvent() leaves it alone.
    QPointer<QWidget> m_poster;
};

void paintDial(QPainter &p, const QRectF &box)
{
    const QPointF c = box.center();
    // The shorter side decides, so the dial stays round and inside a box that is not square.
    const double a = std::min(box.width(), box.height()) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x09, 0x0A, 0x09));
    p.drawEllipse(c, a, a);
    QRadialGradient face(c, a);
    face.setColorAt(0, QColor(0x38, 0x3B, 0x35));
    face.setColorAt(0.67, QColor(0x18, 0x1A, 0x18));
    face.setColorAt(1, QColor(0x4B, 0x49, 0x3E));
    p.setBrush(face);
    // 2 px smaller than the dark disc beneath, which shows as a rim.
    p.drawEllipse(c, a - 2, a - 2);
    p.setPen(QPen(withAlpha(kAmber, 0.42), 1.4));
    // Twelve ticks, 30 degrees apart. On a 52 px dial the radius is 26, so each runs from 12.48 to
    // 20.28 px out from the centre.
    for (int i = 0; i < 12; ++i) {
        const double angle = i * M_PI / 6;
        const QPointF dir(std::cos(angle), std::sin(angle));
        p.drawLine(c + dir * 0.48 * a, c + dir * 0.78 * a);
    }
    // Without this the circles below would be filled with the face's gradient and cover the ticks.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x9A, 0x83, 0x58), 2));
    p.drawEllipse(c, a - 3, a - 3);
    // A pen of width 0 draws one device pixel wide at any scale; this circle runs through the
    // inner ends of the ticks.
    p.setPen(QPen(QColor(0, 0, 0, 0xDD), 0));
    p.drawEllipse(c, 0.48 * a, 0.48 * a);
}

void paintDialIcon(QPainter &p, AppIcon icon, const QRectF &dial, const QColor &color)
{
    paintDial(p, dial);
    // On a 52 px dial the glyph is 21.84 px, which fits within the inner circle's diameter of
    // 24.96.
    const double glyph = siloDialGlyphSize(dial.width());
    const QPointF c = dial.center();
    paintIcon(p, icon, QRectF(c.x() - glyph / 2, c.y() - glyph / 2, glyph, glyph), color);
}

// The stencilled title: capitals with two shadows, then the amber bar and the level label. Read by
// assistive technology as the title itself.
class SiloHeroTitle : public QWidget {
public:
    SiloHeroTitle(const QString &title, bool compact) : m_title(title), m_compact(compact)
    {
        setObjectName(QStringLiteral("silo-hero-title"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(title);
        setProperty("titleText", title.toUpper());
    }
    // The width of 0 leaves the width to the parent. The compact title asks for 35 + 21 = 56 px of
    // height, the large one for 53 + 21 = 74.
    QSize sizeHint() const override
    {
        // The capitals' line, the gap of 9 and the level row.
        return {0, int(std::ceil(0.9 * siloHeroTitleStyle(m_compact).pixelSize)) + 9 + 12};
    }
    static QFont font(bool compact)
    {
        const SiloHeroTitleStyle style = siloHeroTitleStyle(compact);
        QFont font;
        font.setFamilies({QStringLiteral("Impact"), QStringLiteral("Arial Narrow"), QStringLiteral("Segoe UI")});
        font.setPixelSize(style.pixelSize);
        font.setWeight(QFont::Black);
        font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
        return font;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The blurs are costly, so the title is rendered once per size and just copied on other
        // repaints.
        if (m_picture.isNull() || m_pictureFor != size())
            render();
        QPainter(this).drawImage(0, 0, m_picture);
    }

private:
    void render()
    {
        m_pictureFor = size();
        const QFont titleFont = font(m_compact);
        const QFontMetricsF metrics(titleFont);
        const double lineHeight = 0.9 * titleFont.pixelSize();
        // Where the hero sets its plain title: from the left, left to right.
        const QString text = elidedLine(metrics, m_title.toUpper(), width());
        // An elided text can still measure a little over the width; the bound keeps the drawing
        // rectangle inside.
        const double textWidth = std::min<double>(width(), metrics.horizontalAdvance(text));
        const double x = 0;
        // The title in plain black on a clear ground: the shape from which both shadows are
        // blurred.
        QImage glyphs(size(), QImage::Format_ARGB32_Premultiplied);
        glyphs.fill(Qt::transparent);
        {
            // The block ends this painter before the image is read for blurring.
            QPainter p(&glyphs);
            p.setFont(titleFont);
            p.setPen(Qt::black);
            p.setLayoutDirection(Qt::LeftToRight);
            p.drawText(QRectF(x, 0, textWidth + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
        m_picture = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        m_picture.fill(Qt::transparent);
        QPainter p(&m_picture);
        p.setRenderHint(QPainter::Antialiasing);
        // From the back: a wide soft shadow straight behind, a tight one moved by 2 and 3 px, then
        // the title itself.
        p.drawImage(0, 0, ExperienceKit::blurred(glyphs, 12));
        p.drawImage(QPointF(2, 3), ExperienceKit::blurred(glyphs, 1));
        p.setFont(titleFont);
        p.setPen(QColor(0xD9, 0xD0, 0xBC));
        p.setLayoutDirection(Qt::LeftToRight);
        // The same rectangle and alignment as for the black glyphs, or the shadows would not sit
        // under their letters.
        p.drawText(QRectF(x, 0, textWidth + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        const QFont tagFont = stencil(9, 1.15);
        const QString tag = QStringLiteral("LEVEL 18  //  SURFACE CONTROL");
        const double tagWidth = QFontMetricsF(tagFont).horizontalAdvance(tag);
        const double rowTop = lineHeight + 9;
        const double rowX = 0;
        // The bar takes 5 to 7 px of the 12 px row, its middle; the tag starts at 50, which leaves
        // 8 px after the bar's 42.
        p.fillRect(QRectF(rowX, rowTop + 5, 42, 2), kAmber);
        p.setFont(tagFont);
        p.setPen(kLamp);
        p.drawText(QRectF(rowX + 50, rowTop, tagWidth + 2, 12), Qt::AlignLeft | Qt::AlignVCenter, tag);
    }

    QString m_title;
    bool m_compact;
    QImage m_picture;
    QSize m_pictureFor;
};

void paintHeroFrame(QPainter &p, const QSizeF &size)
{
    const double w = size.width();
    const double h = size.height();
    // One gradient across the full width serves all four bars, so the side bars show its two dark
    // ends and the top and bottom bars brighten in the middle.
    QLinearGradient bar(QPointF(0, 0), QPointF(w, 0));
    bar.setColorAt(0, QColor(0x11, 0x13, 0x10));
    bar.setColorAt(0.5, QColor(0x44, 0x47, 0x3E));
    bar.setColorAt(1, QColor(0x17, 0x19, 0x16));
    for (const QRectF &r : {QRectF(0, 0, w, 10), QRectF(0, h - 12, w, 12), QRectF(0, 0, 9, h), QRectF(w - 9, 0, 9, h)})
        p.fillRect(r, bar);
    p.setPen(QPen(withAlpha(kAmber, 0.72), 1.2));
    // These lines lie 1 px inside the bars: the top bar ends at 10 and its line is at 11; the
    // bottom bar starts at h - 12 and its line is at h - 13.
    p.drawLine(QPointF(10, 11), QPointF(w - 10, 11));
    p.drawLine(QPointF(10, h - 13), QPointF(w - 10, h - 13));
    p.setPen(QPen(withAlpha(Qt::black, 0.7), 3, Qt::SolidLine, Qt::RoundCap));
    // Five upright marks, 4 px apart, from w - 27 to w - 11. With half the 3 px pen the last one
    // reaches w - 9.5, just short of the side bar at w - 9.
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(w - 27 + 4 * i, 24), QPointF(w - 27 + 4 * i, 53));
}

// The surface of the mechanical play button: dial, divider, the word and its icon or the spinner,
// and the lamp.
class MechanicalSurface : public QAbstractButton {
public:
    explicit MechanicalSurface(QWidget *parent) : QAbstractButton(parent), m_ink(new InkRipple(this, 200))
    {
        setObjectName(QStringLiteral("post-hero-play-button"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("پخش یا ادامه تماشا"));
        setAccessibleName(QStringLiteral("پخش یا ادامه تماشا"));
        setLayoutDirection(Qt::LeftToRight);
        m_spin = new QVariantAnimation(this);
        m_spin->setStartValue(0.0);
        m_spin->setEndValue(360.0);
        m_spin->setDuration(1000);
        // Loops without end; 360 degrees looks the same as 0, so the turn shows no jump.
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    void setBusy(bool busy)
    {
        m_busy = busy;
        // A button set busy before it is shown, as the holder's constructor does, starts no
        // animation here; showEvent() starts it.
        if (busy && isVisible())
            m_spin->start();
        else
            m_spin->stop();
        update();
    }
    bool busy() const { return m_busy; }

protected:
    void showEvent(QShowEvent *) override
    {
        if (m_busy)
            m_spin->start();
    }
    // A hidden button needs no ticks. m_busy is untouched, so showing it again resumes the
    // spinner.
    void hideEvent(QHideEvent *) override { m_spin->stop(); }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Accepted rather than ignored, so a press on the busy button does not pass on to the
        // widgets behind it; no ripple and no click begin.
        if (m_busy) {
            event->accept();
            return;
        }
        m_ink->start(event->position());
        QAbstractButton::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Also covers a press made before the button turned busy: the base class, which would emit
        // the click, never sees the release.
        if (m_busy) {
            event->accept();
            return;
        }
        QAbstractButton::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Keeps Space from pressing the button while it is busy.
        if (m_busy)
            return;
        QAbstractButton::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter target(this);
        // At rest (no ripple, no spinner) the face is kept: the page scrolls see-through over the
        // backdrop, so every frame repaints it, and its lamp's glow is a blur.
        if (!m_busy && !m_ink->isRunning()) {
            m_cache.draw(target, this, qHashMulti(0, isDown()), [this](QPainter &p) { paintFace(p); });
        } else {
            // Drops the kept face, so the first repaint at rest paints a fresh one.
            m_cache.invalidate();
            paintFace(target);
        }
        // Painted outside the kept face, since the focus can come and go while the face stays the
        // same.
        paintFocusRing(target, this, QRectF(rect()), 9);
    }

private:
    void paintFace(QPainter &p)
    {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 9, 9);
        m_ink->paint(p, shape, withAlpha(kLamp, 0.22));
        // Inset 10, 7, 14, 7; the row runs left to right.
        const QRectF inner = QRectF(rect()).adjusted(10, 7, -14, -7);
        // In the full 246 by 70 box the inner area spans 10 to 232 across, the dial 10 to 62, the
        // divider stands at 74 and the lamp takes 223 to 232.
        const QRectF dial(inner.left(), inner.center().y() - 26, 52, 52);
        paintDialIcon(p, AppIcon::ToysRounded, dial, kLamp);
        const double dividerX = dial.right() + 12;
        p.fillRect(QRectF(dividerX, inner.center().y() - 19, 1, 38), withAlpha(kAmber, 0.48));
        const QRectF lamp(inner.right() - 9, inner.center().y() - 4.5, 9, 9);
        // What is left between the divider and the lamp, after 12 px of space: 87 to 223 in that
        // box, with its centre at 155.
        const QRectF middle(dividerX + 1 + 12, inner.top(), lamp.left() - dividerX - 13, inner.height());
        if (m_busy) {
            const QRectF spinner(middle.center().x() - 11, middle.center().y() - 11, 22, 22);
            p.setPen(QPen(kLamp, 2, Qt::SolidLine, Qt::RoundCap));
            // drawArc() counts in sixteenths of a degree, anticlockwise, so the minus sign turns
            // the spinner clockwise. A value of 90 starts at -1440, and the arc spans 270 degrees,
            // leaving a quarter open.
            p.drawArc(spinner.adjusted(1, 1, -1, -1), int(-m_spin->currentValue().toDouble() * 16), 270 * 16);
        } else {
            QFont font = Theme::font(Theme::TextStyle::TitleMedium, QFont::Black);
            font.setPixelSize(17);
            const QString word = QStringLiteral("پخش");
            const double wordWidth = QFontMetricsF(font).horizontalAdvance(word);
            // Word, gap and icon are centred as one group. With a word of 31 px the total is 70,
            // so around a centre of 155 the word spans 159 to 190 and the icon 120 to 149.
            const double total = wordWidth + 10 + 29;
            // Right to left: the word first, at the right, then the icon.
            const double start = middle.center().x() + total / 2;
            p.setFont(font);
            p.setPen(kBone);
            p.drawText(QRectF(start - wordWidth, middle.top(), wordWidth + 1, middle.height()), Qt::AlignCenter, word);
            paintIcon(p, AppIcon::PlayRounded, QRectF(start - total, middle.center().y() - 14.5, 29, 29), kLamp, false);
        }
        QPainterPath lampShape;
        lampShape.addEllipse(lamp);
        // The glow goes under the lamp, so the disc's edge stays sharp.
        ExperienceKit::paintBoxShadow(p, lampShape, {withAlpha(kAmber, 0.9), {}, 9, 0});
        p.setPen(QPen(QColor(0x52, 0x33, 0x09), 1));
        p.setBrush(kLamp);
        p.drawEllipse(lamp);
    }

    InkRipple *m_ink;
    PaintCache m_cache;
    QVariantAnimation *m_spin;
    bool m_busy = false;
};

// A fixed box holding a steel panel with the surface inside. The busy state lives in the surface
// alone, and both accessors here pass through to it.
class SiloMechanicalPlayButton : public ThemedPieces::ThemedPlayButton {
public:
    SiloMechanicalPlayButton(bool busy, std::function<void()> play) : m_play(std::move(play))
    {
        // The surface inside is the one control, and bears the play button's key; this holder is
        // only its box and bears no name of its own.
        setFixedSize(246, 70);
        // Made without a parent; the panel's layout takes it in as a child.
        m_surface = new MechanicalSurface(nullptr);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(ThemedPieces::siloSteelPanel(m_surface, 9, true));
        connect(m_surface, &QAbstractButton::clicked, this, [this] {
            // A click made from code does not pass through the surface's mouse and key handlers,
            // so the busy state is tested here as well. An empty callback is allowed.
            if (!m_surface->busy() && m_play)
                m_play();
        });
        m_surface->setBusy(busy);
    }
    void setBusy(bool busy) override { m_surface->setBusy(busy); }
    bool isBusy() const override { return m_surface->busy(); }

private:
    MechanicalSurface *m_surface;
    std::function<void()> m_play;
};

} // namespace

QList<double> siloHazardStripes(double width)
{
    QList<double> stripes;
    // Starts at 20 and stops before 68 or 20 px short of the right edge, whichever comes first. A
    // width of 246 gives 20, 31, 42, 53 and 64; 60 gives 20 and 31; 40 or less gives none.
    for (double d = 20; d < std::min(width - 20, 68.0); d += 11)
        stripes.append(d);
    return stripes;
}

SiloBackdropGrid siloBackdropGrid(const QSizeF &size)
{
    SiloBackdropGrid grid;
    // The far edge is excluded: a size of 800 by 600 gives rows at 96, 264 and 432, not 600, and
    // columns at 180 and 490, not 800.
    for (double y = 96; y < size.height(); y += 168)
        grid.rows.append(y);
    for (double x = 180; x < size.width(); x += 310)
        grid.columns.append(x);
    return grid;
}

double siloDialGlyphSize(double size)
{
    return 0.42 * size;
}

SiloHeroTitleStyle siloHeroTitleStyle(bool compact)
{
    return compact ? SiloHeroTitleStyle{38, 2.4} : SiloHeroTitleStyle{58, 4.2};
}

namespace ThemedPieces {

QWidget *siloDetailBackdrop(QWidget *child)
{
    return new DetailBackdrop(child);
}

QWidget *siloSteelPanel(QWidget *content, qreal radius, bool highlight)
{
    return new SteelPanel(content, radius, highlight);
}

QWidget *siloSectionHeading(const QString &title)
{
    return new SectionHeading(title);
}

QWidget *siloVent(int width)
{
    return new Vent(width);
}

QWidget *siloFilePlate(const QString &text)
{
    return new FilePlate(text);
}

QWidget *siloPosterConsole(qreal width, QWidget *image)
{
    auto *console = new QWidget;
    console->setObjectName(QStringLiteral("silo-poster-console"));
    // Height is one and a half times the width, each rounded on its own: a width of 200 gives 200
    // by 300.
    console->setFixedSize(int(std::round(width)), int(std::round(1.5 * width)));
    auto *layout = new QVBoxLayout(console);
    layout->setContentsMargins(0, 0, 0, 0);
    // The face sits inside an emphasised plate, whose screws and edges are therefore drawn over
    // the poster's console.
    layout->addWidget(siloSteelPanel(new ConsoleFace(image), 8, true));
    return console;
}

QWidget *siloHeroTitle(const QString &title, bool compact)
{
    return new SiloHeroTitle(title, compact);
}

QWidget *siloHeroFrame()
{
    // Not marked opaque: the painting covers just the edges, and the hero has to show through the
    // middle.
    auto *frame = new CachedPainting(paintHeroFrame);
    frame->setObjectName(QStringLiteral("silo-hero-industrial-frame"));
    // The frame spans the whole hero, so clicks must pass through to what lies beneath.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    return frame;
}

ThemedPlayButton *siloMechanicalPlayButton(bool busy, std::function<void()> play)
{
    return new SiloMechanicalPlayButton(busy, std::move(play));
}

void paintSiloDialIcon(QPainter &painter, AppIcon icon, const QRectF &box, const QColor &color, qreal size)
{
    const QPointF c = box.center();
    // Just the centre of `box` counts; `size` sets the dial. A 52 px dial in a box of 100 by 60 at
    // the origin spans 24 to 76 across and 4 to 56 down.
    paintDialIcon(painter, icon, QRectF(c.x() - size / 2, c.y() - size / 2, size, size), color);
}

} // namespace ThemedPieces
