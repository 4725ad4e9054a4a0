/*
 * Builds the widgets that dress the detail page in this theme and the functions that hand them
 * out. The backdrop, hero frame, hero title and glass panel paint a costly picture into a pixmap,
 * keep it in the widget, and also share it through a store keyed by what shaped it, so a later
 * widget of the same shape can reuse it. Paint events then mostly copy pixels. The play button
 * works differently: two animations drive a turning ring and a busy spinner, and the nearest host
 * above it, or the system setting without one, decides whether the ring may move. The factories at
 * the end return widgets without a parent, which the caller must place.
 */
#include "features/special_experience/interstellar/interstellar_skins.h"

#include "features/special_experience/experience_animation.h"
#include "features/special_experience/experience_assets.h"
#include "features/special_experience/experience_host.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/hero_title_block.h"
#include "features/special_experience/interstellar/interstellar_painters.h"
#include "features/special_experience/interstellar/interstellar_widgets.h"
#include "features/special_experience/themed_pieces.h"
#include "platform/reduced_motion.h"
#include "shared/controls.h"
#include "shared/network_image.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <functional>
#include <numbers>
#include <tuple>
#include <vector>

using namespace Interstellar;

namespace {

constexpr double kPi = std::numbers::pi;

// The pixmap is sized in device pixels but painted in widget coordinates: a 126 by 126 widget at
// ratio 1.5 gets 189 by 189 pixels. The 1 by 1 floor matters because a painter cannot open on a
// null pixmap, which an empty widget would otherwise give.
QPixmap canvas(const QWidget *widget)
{
    const qreal ratio = widget->devicePixelRatioF();
    QPixmap pixmap((QSizeF(widget->size()) * ratio).toSize().expandedTo({1, 1}));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The big pieces' pictures, kept by size in one place: the look rehearsed while the user aligns the
// orbits paints them at the sizes this page shows, and the themed page lands with them made.
enum class Kept { backdrop, heroFrame, glassPanel };

// Widgets with equal piece, size, pixel ratio and radius get the same picture, so `paint` may
// depend on nothing else that varies between widgets. A new varying input has to join the key.
QPixmap keptPicture(Kept piece, const QWidget *widget, qreal radius, const std::function<void(QPainter &)> &paint)
{
    using Key = std::tuple<Kept, QSize, qreal, qreal>;
    static std::vector<std::pair<Key, QPixmap>> kept;
    // A static initialiser runs once, so the clearing callback is registered on the first call and
    // not again for later pictures; the comma expression just gives it a value to store. Clearing
    // the list does not harm widgets on screen, since each holds its own reference to the shared
    // pixmap data.
    [[maybe_unused]] static const bool released = (releaseKeptPicturesWhenEnded(ExperienceKind::Interstellar, [] { kept.clear(); }), true);
    return ExperienceKit::keptAmong(kept, Key{piece, widget->size(), widget->devicePixelRatioF(), radius}, 12, [&] {
        QPixmap pixmap = canvas(widget);
        QPainter p(&pixmap);
        paint(p);
        return pixmap;
    });
}

// `image` covering `box`, placed by `alignment` (-1..1 on each axis) where it overflows.
void drawCovering(QPainter &painter, const QImage &image, const QRectF &box, QPointF alignment)
{
    // A missing picture leaves the layers below as they are, and an empty box has nothing to
    // cover.
    if (image.isNull() || box.isEmpty())
        return;
    // A 1600 by 900 image over an 800 by 600 box grows to about 1067 by 600, leaving 267 spare
    // across and none down. Alignment 1 shifts it left by all 267 so the right edges meet, 0 by
    // half, and -1 not at all. Nothing is clipped here: both callers pass the whole widget as the
    // box, so the pixmap's edge cuts the overflow.
    const QSizeF size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QPointF spare(size.width() - box.width(), size.height() - box.height());
    const QPointF at(box.left() - spare.x() * (1 + alignment.x()) / 2, box.top() - spare.y() * (1 + alignment.y()) / 2);
    painter.drawImage(QRectF(at, size), image);
}

} // namespace

InterstellarDetailBackdrop::InterstellarDetailBackdrop(QWidget *child, QWidget *parent)
    : QWidget(parent), m_image(ExperienceAssets::picture(QLatin1String(kGargantua)))
{
    setObjectName(QStringLiteral("interstellar-detail-backdrop"));
    // Qt erases nothing beneath an opaque widget, so the paint event has to cover each exposed
    // pixel itself or old content would stay visible.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

void InterstellarDetailBackdrop::paintEvent(QPaintEvent *event)
{
    if (m_picture.isNull() || m_picture.deviceIndependentSize() != QSizeF(size())) {
        // The star field under the black hole at 0.28 and its scrim, so the picture shows; scrolling
        // only copies this.
        m_picture = keptPicture(Kept::backdrop, this, 0, [this](QPainter &p) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const QRectF box = rect();
            // The layers go from back to front: the stars first, the faint picture over them, and
            // the scrim last so that it darkens both.
            paintBackdrop(p, size());
            p.setOpacity(0.28);
            // Aligned to the top right: a picture too wide loses its left side, one too tall its
            // bottom.
            drawCovering(p, m_image, box, {1, -1});
            // Opacity stays on the painter until changed, so without this the scrim would also be
            // drawn at 0.28.
            p.setOpacity(1);
            // Runs from top to bottom, with the alpha rising from 0x26 (about 15%) to 0xC9 (about
            // 79%) at 48% of the height, then on to the plain space colour at the bottom edge.
            p.fillRect(box, ExperienceKit::linearGradient(box, {0, -1}, {0, 1}, {color(0x2603070C), color(0xC903070C), color(kSpace)},
                                                          {0, 0.48, 1}));
        });
    }
    QPainter painter(this);
    ExperienceKit::paintPerRect(painter, event->region(), [&](const QRect &rect) {
        // The source rectangle of drawPixmap counts in the pixmap's own pixels, while the exposed
        // one is in widget units. At ratio 2, a strip at y 100 that is 50 high is read from y 200,
        // 100 high.
        const qreal ratio = m_picture.devicePixelRatio();
        painter.drawPixmap(rect, m_picture, QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio));
    });
}

InterstellarHeroFrame::InterstellarHeroFrame(QWidget *parent)
    : QWidget(parent), m_image(ExperienceAssets::picture(QLatin1String(kGargantua)))
{
    setObjectName(QStringLiteral("interstellar-hero-frame"));
    // Clicks pass through to whatever lies under this decoration.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without a system background the parent shows through wherever the picture is translucent.
    setAttribute(Qt::WA_NoSystemBackground);
}

void InterstellarHeroFrame::paintEvent(QPaintEvent *event)
{
    if (m_picture.isNull() || m_picture.deviceIndependentSize() != QSizeF(size())) {
        m_picture = keptPicture(Kept::heroFrame, this, 0, [this](QPainter &p) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const QRectF box = rect();
            p.setOpacity(0.58);
            // Keeps the right edge of the image and centres it vertically, so the cropped width
            // comes off the left, where the scrim is darkest.
            drawCovering(p, m_image, box, {1, 0});
            p.setOpacity(1);
            // Runs from left to right: about 70% (0xB3) at the left edge, 14% (0x24) at 45% of the
            // width, clear at the right.
            p.fillRect(box, ExperienceKit::linearGradient(box, {-1, 0}, {1, 0}, {color(0xB303070C), color(0x2403070C), Qt::transparent},
                                                          {0, 0.45, 1}));
            // Comes after the scrim, which would otherwise dim the glow.
            paintHeroGlow(p, size());
        });
    }
    QPainter painter(this);
    ExperienceKit::paintPerRect(painter, event->region(), [&](const QRect &) { painter.drawPixmap(0, 0, m_picture); });
}

InterstellarHeroTitle::InterstellarHeroTitle(const QString &title, bool compact, QWidget *parent)
    : QWidget(parent), m_title(title), m_compact(compact)
{
    setObjectName(QStringLiteral("interstellar-hero-title"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The text is painted rather than held in a child label, so assistive tools need it from here.
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

// Wrapping, height, block width, picture key and drawing all take the font from here, so a change
// to it moves them together.
QFont InterstellarHeroTitle::titleFont() const
{
    QFont font = textFont(m_compact ? 30 : 48, QFont::ExtraBold, m_compact ? 1.8 : 3.2);
    // No family of its own: the fallbacks come after the page's font.
    font.setFamilies({font.family(), QStringLiteral("Bahnschrift"), QStringLiteral("Segoe UI")});
    return font;
}

namespace {
const QFont captionFont() { return textFont(10, QFont::Black, 2.5); }
const QFont footFont() { return textFont(9, QFont::ExtraBold, 1.5); }
// Needs a font sized in pixels, as textFont makes them, because pixelSize() is -1 for one sized in
// points. The 48 pixel title gives 47.04 per line, the compact 30 pixel one 29.4.
qreal titleLineHeight(const QFont &font) { return 0.98 * font.pixelSize(); }
const QString kCaption = QStringLiteral("MISSION · ENDURANCE");
const QString kFoot = QStringLiteral("ORBITAL WINDOW ALIGNED");
// The bar's width and its gap to the foot text. blockWidth() reserves them and paintEvent() draws
// with them, so both must use the same values.
constexpr qreal kFootBar = 58, kFootGap = 8;
} // namespace

// Takes the widest of the caption, the foot row with its bar, and the title lines, rounds it up,
// and caps it at the widget. Rows of 190, 236 and 300.2 give 301, or 280 in a widget 280 wide.
qreal InterstellarHeroTitle::blockWidth() const
{
    const QFontMetricsF metrics(titleFont());
    qreal widest = std::max(QFontMetricsF(captionFont()).horizontalAdvance(kCaption),
                            kFootBar + kFootGap + QFontMetricsF(footFont()).horizontalAdvance(kFoot));
    for (const QString &line : lines())
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return std::min<qreal>(width(), std::ceil(widest));
}

// Wraps at the current width; the floor of 1 covers a widget that has no width yet.
QStringList InterstellarHeroTitle::lines() const
{
    return elidedTextLines(m_title, titleFont(), std::max(1, width()), 2, Qt::LeftToRight);
}

// Wraps at the width asked about instead of calling lines(), since a layout tries widths the
// widget does not have yet. An empty title still counts as one line. The gaps of 7 and 9 are
// repeated in paintEvent(), and the two must agree or the foot row would leave the height reserved
// for it.
int InterstellarHeroTitle::heightForWidth(int width) const
{
    const QFont font = titleFont();
    const int count = int(elidedTextLines(m_title, font, std::max(1, width), 2, Qt::LeftToRight).size());
    const qreal title = std::max(1, count) * titleLineHeight(font);
    return int(std::ceil(QFontMetricsF(captionFont()).height() + 7 + title + 9 + QFontMetricsF(footFont()).height()));
}

QSize InterstellarHeroTitle::sizeHint() const
{
    // 400 is just a nominal width; the layout asks heightForWidth() again for the real one.
    return {400, heightForWidth(400)};
}

void InterstellarHeroTitle::paintEvent(QPaintEvent *event)
{
    // Room on all four sides of the text, so that the blurred shadow can spread beyond the letters
    // inside the picture.
    const qreal margin = 30;
    // Made at the height its lines take, whatever height the hero gives it: a picture made ahead
    // for this width serves the landing frame (nothing is drawn below the lines).
    const QSizeF drawn(width(), heightForWidth(width()));
    if (m_picture.isNull() || m_picture.deviceIndependentSize() != drawn + QSizeF(2 * margin, 2 * margin)) {
        const qreal ratio = devicePixelRatioF();
        const QSizeF whole = drawn + QSizeF(2 * margin, 2 * margin);
        // Holds what shapes the drawing: the wrapped lines, font, block width, widget width and
        // pixel ratio. The height is left out because it follows from the line count and the
        // fonts. Any new input to the drawing must be added, or a picture made for other values
        // would be returned.
        const QString key = QStringList{QStringLiteral("interstellar"), lines().join(QChar(u'\n')), titleFont().key(),
                                        QString::number(blockWidth()), QString::number(width()), QString::number(ratio)}
                                .join(QChar(u'|'));
        m_picture = keptHeroTitlePicture(key, [&] {
            QImage text((whole * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            text.setDevicePixelRatio(ratio);
            text.fill(Qt::transparent);
            const QFont font = titleFont();
            const QStringList shown = lines();
            // The first title line starts below the caption and its gap of 7, as heightForWidth()
            // counts it.
            const qreal top = margin + QFontMetricsF(captionFont()).height() + 7;
            // The block's end edge: its rows read from there, on the right-to-left page.
            const qreal right = margin + blockWidth();
            // Used twice, in black as the source of the shadow and in off-white for the visible
            // text, so both passes share the same positions.
            const auto drawTitle = [&](QPainter &p, const QColor &colour) {
                p.setFont(font);
                p.setPen(colour);
                const QFontMetricsF metrics(font);
                for (int i = 0; i < shown.size(); ++i) {
                    const qreal baseline = top + i * titleLineHeight(font) + metrics.ascent() * 0.92;
                    // Starting each line at the right edge less its own width makes the lines end
                    // together, whatever their lengths.
                    const qreal x = right - metrics.horizontalAdvance(shown[i]);
                    p.drawText(QPointF(x, baseline), shown[i]);
                }
            };
            {
                // The enclosing braces end this painter before the blur reads the image.
                QPainter p(&text);
                p.setRenderHint(QPainter::TextAntialiasing);
                drawTitle(p, Qt::black);
            }
            // The blur works on device pixels, so the radius grows with the ratio: 24 at ratio 2.
            const QImage shadow = ExperienceKit::blurred(text, 12 * ratio);
            QImage picture(text.size(), QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            {
                QPainter p(&picture);
                p.setRenderHint(QPainter::Antialiasing);
                p.setRenderHint(QPainter::TextAntialiasing);
                // Drawn before the text and 5 lower, so the letters sit on top of their shadow.
                // The target rectangle is in logical units and thus keeps the size right at any
                // ratio.
                p.drawImage(QRectF(QPointF(0, 5), whole), shadow);
                drawTitle(p, color(kOffWhite));
                p.setFont(captionFont());
                p.setPen(color(kAmber));
                const QFontMetricsF captionMetrics(captionFont());
                p.drawText(QPointF(right - captionMetrics.horizontalAdvance(kCaption), margin + captionMetrics.ascent()), kCaption);
                const QFontMetricsF footMetrics(footFont());
                // The floor of one line matches heightForWidth() and keeps the foot row in its
                // place under an empty title.
                const qreal footTop = top + std::max<qsizetype>(1, shown.size()) * titleLineHeight(font) + 9;
                // The row reads from the start: the bar at the right, then the caption.
                p.fillRect(QRectF(right - kFootBar, footTop + footMetrics.height() / 2 - 1, kFootBar, 2), color(kAmber));
                p.setFont(footFont());
                p.setPen(color(kSteel));
                // With the right edge at 330 and a foot text 150 wide, the bar covers 272 to 330
                // and the text 114 to 264, which leaves the gap of 8.
                p.drawText(QPointF(right - kFootBar - kFootGap - footMetrics.horizontalAdvance(kFoot), footTop + footMetrics.ascent()), kFoot);
            }
            return QPixmap::fromImage(picture);
        });
    }
    QPainter painter(this);
    // Shifting by the margin puts the text area, not the shadow's border, at the widget's origin.
    ExperienceKit::paintPerRect(painter, event->region(), [&](const QRect &) { painter.drawPixmap(QPointF(-margin, -margin), m_picture); });
}

// The width is only recorded as a property here and sets no size; the poster and the margins of 7
// decide that.
InterstellarPosterFrame::InterstellarPosterFrame(qreal width, QWidget *poster, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("interstellar-poster-frame"));
    setProperty("frameWidth", width);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 7, 7, 7);
    if (poster)
        layout->addWidget(poster);
    // The poster's own radius has to be read before it is overwritten, as the destructor restores
    // it. Any other kind of widget leaves the pointer null and keeps its corners.
    if ((m_image = qobject_cast<AppNetworkImage *>(poster))) {
        m_imageRadius = m_image->cornerRadius();
        m_image->setCornerRadius(7);
    }
}

InterstellarPosterFrame::~InterstellarPosterFrame()
{
    // The poster outlives its frame and goes back to its own corners.
    if (m_image && m_imageRadius >= 0)
        m_image->setCornerRadius(m_imageRadius);
}

void InterstellarPosterFrame::paintEvent(QPaintEvent *event)
{
    paintKeptPanel(this, event, m_cache, 12, color(kSteel, 0.62), color(0xF20A1119));
}

// The panel adds no padding of its own, so content that needs some must bring it, as
// interstellarMetadataPanel() does with a wrapper.
InterstellarGlassPanel::InterstellarGlassPanel(QWidget *content, qreal radius, QWidget *parent)
    : QWidget(parent), m_radius(radius)
{
    setObjectName(QStringLiteral("interstellar-glass-panel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content);
}

void InterstellarGlassPanel::paintEvent(QPaintEvent *event)
{
    if (m_picture.isNull() || m_picture.deviceIndependentSize() != QSizeF(size())) {
        // The radius is part of the key here, because panels of the same size may have different
        // corners.
        m_picture = keptPicture(Kept::glassPanel, this, m_radius, [this](QPainter &p) {
            p.setRenderHint(QPainter::Antialiasing);
            // A border 1 wide is centred on its path, so a half-unit inset puts it exactly inside
            // the widget instead of losing its outer half.
            const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            QPainterPath shape;
            shape.addRoundedRect(box, m_radius, m_radius);
            p.save();
            // The shadows are limited to the panel's shape. The clip is lifted again before the
            // border is drawn, since it would cut off the half of the stroke that lies outside the
            // path.
            p.setClipPath(shape);
            // A widget cannot paint past its box: the part of the shadow behind the translucent panel shows.
            ExperienceKit::paintRoundedBoxShadow(p, box, m_radius, {color(0xFF000000, 0.48), {0, 12}, 26, 0});
            ExperienceKit::paintRoundedBoxShadow(p, box, m_radius, {color(kAmber, 0.055), {}, 16, 0});
            p.restore();
            p.setPen(QPen(color(kSteel, 0.42), 1));
            p.setBrush(color(kPanel));
            p.drawPath(shape);
            // The highlight along the top stops 22 short of each side, from 22 to 278 on a panel
            // 300 wide. At 44 or less no length would remain.
            if (width() > 44)
                p.fillRect(QRectF(22, 0.5, width() - 44, 1), color(kAmber, 0.34));
        });
    }
    QPainter painter(this);
    ExperienceKit::paintPerRect(painter, event->region(), [&](const QRect &) { painter.drawPixmap(0, 0, m_picture); });
}

InterstellarSectionHeading::InterstellarSectionHeading(const QString &title, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("interstellar-section-heading"));
    setFixedHeight(48);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Keeps the leading end free for what paintEvent() draws: 30 for the ring, then a gap of 10.
    row->addSpacing(30 + 10);
    QFont font = Theme::font(Theme::TextStyle::TitleLarge, QFont::Black);
    auto *label = new ElidedLabel(title);
    label->setObjectName(QStringLiteral("section-title"));
    label->setTextFont(font);
    label->setColor(color(kOffWhite));
    row->addWidget(label, 1);
    // A gap, then 64 for the line drawn at the far end.
    row->addSpacing(8);
    row->addSpacing(64);
}

void InterstellarSectionHeading::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The layout mirrors its spacers by itself on a right-to-left page, but painted shapes do not,
    // so the ring and the line swap sides here by hand.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal mid = height() / 2.0;
    const QPointF c(rtl ? width() - 15 : 15, mid);
    // The dot's glow, then the dot and the ring.
    QRadialGradient glow(c, 5 + 7);
    // The glow's radius of 12 is the dot's 5 plus 7. The middle stop falls on the dot's edge
    // (5/12), so the half-strength amber starts there and fades to nothing.
    glow.setColorAt(0, color(kAmber, 0.9));
    glow.setColorAt(5.0 / 12, color(kAmber, 0.5));
    glow.setColorAt(1, color(kAmber, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(c, 12, 12);
    // Covers the core of the glow, leaving a dark dot inside a halo.
    painter.setBrush(color(kSpace));
    painter.drawEllipse(c, 5, 5);
    painter.setPen(QPen(color(kAmber), 1.4));
    painter.setBrush(Qt::NoBrush);
    // Radius 14.3 plus half of the 1.4 pen makes 15, so the ring just fills the 30 reserved for
    // it.
    painter.drawEllipse(c, 14.3, 14.3);
    painter.fillRect(QRectF(rtl ? 0 : width() - 64, mid - 0.5, 64, 1), color(kAmber, 0.62));
}

// The order matters: the ring and its animation must exist before syncMotion(), the centre and the
// spinner before setBusy(). The centre is created after the ring and so stacks above it.
InterstellarOrbitalPlayButton::InterstellarOrbitalPlayButton(bool busy, std::function<void()> play, QWidget *parent)
    : ThemedPlayButton(parent), m_busy(busy), m_play(std::move(play))
{
    setObjectName(QStringLiteral("interstellar-orbital-play-button"));
    setFixedSize(126, 126);
    m_rotation = ExperienceAnimation::controller(this, kTurnMs, -1);

    // Draws the picture at the angle the owner's turn() gives and holds no motion state of its
    // own.
    class Ring : public QWidget {
    public:
        Ring(InterstellarOrbitalPlayButton *owner) : QWidget(owner), m_owner(owner),
              m_image(ExperienceAssets::picture(QLatin1String(kEnduranceRing)))
        {
            setObjectName(QStringLiteral("interstellar-rotating-endurance"));
            setAttribute(Qt::WA_TransparentForMouseEvents);
            setAttribute(Qt::WA_NoSystemBackground);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            if (m_image.isNull())
                return;
            QPainter painter(this);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setRenderHint(QPainter::Antialiasing);
            // The smooth downscale is done once per size, so a frame of the animation costs just a
            // rotated draw.
            if (m_scaled.isNull() || m_scaledFor != size()) {
                const qreal ratio = devicePixelRatioF();
                m_scaled = m_image.scaled((QSizeF(size()) * ratio).toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
                m_scaled.setDevicePixelRatio(ratio);
                m_scaledFor = size();
            }
            const QPointF c(width() / 2.0, height() / 2.0);
            // Moving the origin to the middle before rotating makes the ring spin in place rather
            // than swing around its corner. A turn of 0.25 is 90 degrees, the resting 0.07 about
            // 25.
            painter.translate(c);
            painter.rotate(m_owner->turn() * 360);
            // The aspect ratio is kept, so the scaled image may be smaller than the widget and is
            // centred by its own size.
            const QSizeF shown = QSizeF(m_scaled.size()) / m_scaled.devicePixelRatio();
            painter.drawImage(QPointF(-shown.width() / 2, -shown.height() / 2), m_scaled);
        }

    private:
        InterstellarOrbitalPlayButton *m_owner;
        QImage m_image;
        QImage m_scaled;
        QSize m_scaledFor;
    };
    m_ring = new Ring(this);
    // The ring spans 4 to 122 and the centre 32 to 94, so both share the middle of the 126 square,
    // at 63.
    m_ring->setGeometry(4, 4, 118, 118);
    connect(m_rotation, &QVariantAnimation::valueChanged, m_ring, qOverload<>(&QWidget::update));

    class Centre : public QAbstractButton {
    public:
        Centre(InterstellarOrbitalPlayButton *owner) : QAbstractButton(owner), m_owner(owner)
        {
            setObjectName(QStringLiteral("interstellar-orbital-play-centre"));
            setToolTip(QStringLiteral("پخش از مدار اندورنس"));
            setAccessibleName(QStringLiteral("پخش یا ادامه تماشا از مدار اندورنس"));
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter target(this);
            // The spinner changes with each step of its animation, so a kept picture would be of
            // no use while busy.
            if (m_owner->isBusy()) {
                paintCentre(target);
            } else {
                // Still while not busy, and repainted with every turn of the ring around it: kept.
                m_cache.draw(target, this, showsKeyboardFocus(this), [&](QPainter &painter) { paintCentre(painter); });
            }
            paintFocusRing(target, this, QRectF(rect()), width() / 2.0);
        }

    private:
        void paintCentre(QPainter &painter)
        {
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF circle = QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7);
            QRadialGradient fill(circle.center(), circle.width() / 2);
            fill.setColorAt(0, color(0xFF151C22));
            fill.setColorAt(1, color(0xFF020405));
            painter.setBrush(fill);
            painter.setPen(QPen(color(kLightAmber, showsKeyboardFocus(this) ? 1 : 0.86), 1.4));
            painter.drawEllipse(circle);
            if (m_owner->isBusy()) {
                QPen pen(color(kLightAmber), 2.4);
                pen.setCapStyle(Qt::RoundCap);
                painter.setPen(pen);
                const QRectF spinner(circle.center().x() - 11.3, circle.center().y() - 11.3, 22.6, 22.6);
                // Read when painting, not when constructing: the owner creates the spinner after
                // this widget.
                const double turn = m_owner->m_spinner->currentValue().toDouble();
                // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock.
                // The minus sign turns the spinner clockwise: at 0.25 the 100 degree arc starts at
                // -90 degrees, the bottom.
                painter.drawArc(spinner, int(-turn * 360 * 16), 100 * 16);
                return;
            }
            const QRectF icon(circle.center().x() - 17.5, circle.center().y() - 17.5, 35, 35);
            paintIcon(painter, AppIcon::PlayRounded, icon, color(kLightAmber), false);
        }

        InterstellarOrbitalPlayButton *m_owner;
        PaintCache m_cache;
    };
    auto *centre = new Centre(this);
    centre->setGeometry(32, 32, 62, 62);
    // The busy flag is tested at the moment of the click, so a later setBusy() counts. The button
    // stays enabled while busy and simply ignores the click, as it does when no callback was
    // given.
    connect(centre, &QAbstractButton::clicked, this, [this] {
        if (!m_busy && m_play)
            m_play();
    });
    m_centre = centre;
    m_spinner = ExperienceAnimation::controller(this, 1000, -1);
    connect(m_spinner, &QVariantAnimation::valueChanged, centre, qOverload<>(&QWidget::update));
    connect(&reducedMotion(), &ReducedMotionSource::changed, this, &InterstellarOrbitalPlayButton::syncMotion);
    setBusy(busy);
    // No host has been looked up yet, so this first decision follows the system source;
    // watchHost() revises it once the button is placed.
    syncMotion();
}

// The explicit repaint is needed when the spinner stops, because a stopped animation reports no
// further values and the arc would stay on screen instead of the play icon.
void InterstellarOrbitalPlayButton::setBusy(bool busy)
{
    m_busy = busy;
    if (busy)
        m_spinner->start();
    else
        m_spinner->stop();
    m_centre->update();
}

// The fixed resting angle applies when the ring is both stopped and held by reduced motion;
// otherwise the animation's own value counts.
double InterstellarOrbitalPlayButton::turn() const
{
    return m_rotation->state() == QAbstractAnimation::Stopped && m_reduceMotion ? kRestingTurn
                                                                                : m_rotation->currentValue().toDouble();
}

bool InterstellarOrbitalPlayButton::isTurning() const
{
    return m_rotation->state() == QAbstractAnimation::Running;
}

bool InterstellarOrbitalPlayButton::event(QEvent *event)
{
    const bool result = ThemedPlayButton::event(event);
    // ParentChange reaches a widget when its direct parent changes, not when an ancestor is moved,
    // so the host is looked up again on Show.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        watchHost();
    return result;
}

void InterstellarOrbitalPlayButton::watchHost()
{
    ExperienceHost *host = nullptr;
    for (QWidget *w = parentWidget(); w && !host; w = w->parentWidget())
        host = dynamic_cast<ExperienceHost *>(w);
    if (host != m_host) {
        // Dropping the old connection first keeps the button from following two hosts. With no
        // host found there is none to replace it, and syncMotion() falls back to the system
        // source.
        disconnect(m_hostConnection);
        m_host = host;
        if (host)
            m_hostConnection = connect(host, &ExperienceHost::reduceMotionChanged, this, &InterstellarOrbitalPlayButton::syncMotion);
    }
    syncMotion();
}

void InterstellarOrbitalPlayButton::syncMotion()
{
    const ReducedMotionSource &source = reducedMotion();
    // The conditional binds looser than the `||`, so a host's answer stands alone and the two
    // system flags count only without one.
    const bool reduce = m_host ? m_host->reduceMotion() : source.prefersReducedMotion() || source.accessibleNavigation();
    // Nothing to do if the wish is unchanged and the ring already obeys it. The first call gets
    // past this through m_synced, and a ring that stands still although motion is allowed does so
    // through the last test.
    if (m_synced && reduce == m_reduceMotion && isTurning() == !reduce)
        return;
    m_synced = true;
    m_reduceMotion = reduce;
    if (reduce) {
        m_rotation->stop();
        // Stopping sends no value change, so the ring must be asked to repaint at its resting
        // angle.
        m_ring->update();
    } else if (!isTurning()) {
        m_rotation->start();
    }
}

void InterstellarOrbitalPlayButton::paintEvent(QPaintEvent *event)
{
    // The button's size is fixed, so there is no size to compare as in the other pieces.
    if (m_picture.isNull()) {
        m_picture = canvas(this);
        QPainter p(&m_picture);
        p.setRenderHint(QPainter::Antialiasing);
        paintPlayOrbit(p, size());
        // The centre's glow stands still: drawn once with the orbit.
        QPainterPath centre;
        // A circle 2 larger on each side than the centre button, 66 across, from which the glow
        // spreads. It relies on the geometry set in the constructor.
        centre.addEllipse(QRectF(m_centre->geometry()).adjusted(-2, -2, 2, 2));
        ExperienceKit::paintBoxShadow(p, centre, {color(kAmber, 0.38), {}, 18, 0});
    }
    QPainter painter(this);
    ExperienceKit::paintPerRect(painter, event->region(), [&](const QRect &) { painter.drawPixmap(0, 0, m_picture); });
}

namespace ThemedPieces {

QWidget *interstellarDetailBackdrop(QWidget *child)
{
    return new InterstellarDetailBackdrop(child);
}

QWidget *interstellarHeroFrame()
{
    return new InterstellarHeroFrame;
}

QWidget *interstellarHeroTitle(const QString &title, bool compact)
{
    return new InterstellarHeroTitle(title, compact);
}

QWidget *interstellarPosterFrame(qreal width, QWidget *image)
{
    return new InterstellarPosterFrame(width, image);
}

ThemedPlayButton *interstellarOrbitalPlayButton(bool busy, std::function<void()> play)
{
    return new InterstellarOrbitalPlayButton(busy, std::move(play));
}

QWidget *interstellarGlassPanel(QWidget *content, qreal radius)
{
    return new InterstellarGlassPanel(content, radius);
}

QWidget *interstellarSectionHeading(const QString &title)
{
    return new InterstellarSectionHeading(title);
}

// Two wrappers give two sets of margins: the inner one pads the blocks inside the glass, the outer
// one keeps the glass off its surroundings. At the sides that makes 8 + 10 = 18 up to the blocks.
// The layouts take ownership into the returned widget, and `blocks` must not be null.
QWidget *interstellarMetadataPanel(QWidget *blocks)
{
    auto *padded = new QWidget;
    auto *inner = new QVBoxLayout(padded);
    inner->setContentsMargins(10, 14, 10, 12);
    inner->addWidget(blocks);
    auto *outer = new QWidget;
    outer->setObjectName(QStringLiteral("interstellar-metadata-panel"));
    auto *margins = new QVBoxLayout(outer);
    margins->setContentsMargins(8, 0, 8, 12);
    margins->addWidget(interstellarGlassPanel(padded, 12));
    return outer;
}

} // namespace ThemedPieces
