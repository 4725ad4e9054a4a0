// The detail page's pieces while the page is forged: the scaled backdrop, forged panels with rivets,
// sigil headings, the hero's gilded frame and title, and the poster's forged frame.
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/hero_title_block.h"
#include "features/special_experience/house_of_the_dragon/house_dragon_forged.h"
#include "features/special_experience/house_of_the_dragon/house_dragon_hatching.h"
#include "features/special_experience/open_experience.h"
#include "features/special_experience/themed_pieces.h"
#include "features/special_experience/themed_skin_support.h"
#include "shared/controls.h"

#include "core/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

using namespace DragonColors;

namespace {

// Supplies the ground painted behind `child`. CachedBackdrop calls paintBackdrop; the picture
// itself is kept in the function's static image, not in the object.
class DetailBackdrop : public CachedBackdrop {
public:
    explicit DetailBackdrop(QWidget *child) : CachedBackdrop(child)
    {
        setObjectName(QStringLiteral("house-dragon-detail-backdrop"));
    }

protected:
    void paintBackdrop(QPainter &p, const QRectF &box) override
    {
        // The ground depends on its size alone: one picture serves every backdrop of that size, the
        // forged page's and the one painted ahead of it while the egg hatches.
        static QImage kept;
        // Size and ratio are both compared because the picture is kept in device pixels: a 400 by
        // 300 box at ratio 2 needs 800 by 600 pixels. The same pixels at another ratio would be
        // drawn at a different logical size. Only the last size is held, so a new size replaces
        // it.
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const QSize pixels = (box.size() * dpr).toSize();
        if (kept.size() != pixels || kept.devicePixelRatio() != dpr) {
            kept = QImage(pixels, QImage::Format_RGB32);
            kept.setDevicePixelRatio(dpr);
            // A new QImage has undefined pixels and RGB32 has no transparency, so ink covers the
            // whole box before the backdrop art goes on.
            QPainter ground(&kept);
            ground.setRenderHint(QPainter::Antialiasing);
            ground.fillRect(box, ink);
            DragonPaint::backdrop(ground, box.size());
        }
        p.drawImage(box.topLeft(), kept);
    }
};

class HeroFrame : public CachedLayer {
public:
    HeroFrame() { setObjectName(QStringLiteral("dragon-hero-frame")); }

protected:
    void paintLayer(QPainter &p, const QRectF &box) override { DragonPaint::heroFrame(p, box.size()); }
};

// Paints the rivets in front of the panel's content.
class RivetLayer : public QWidget {
public:
    explicit RivetLayer(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("house-dragon-rivets"));
        // The layer lies over the panel's content, so mouse events have to pass through it or the
        // content could not be clicked.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // With no background of its own, the layer leaves the content visible between the rivets.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        DragonPaint::rivets(p, size());
    }
};

// A metal plate in three levels: this widget paints the metal, `content` sits on it in the layout,
// and the rivets lie in front. A null `content` gives a bare plate.
class ForgedPanel : public QWidget {
public:
    ForgedPanel(QWidget *content, qreal radius, bool glowing) : m_radius(radius), m_glowing(glowing)
    {
        setObjectName(QStringLiteral("house-dragon-forged-panel"));
        // Radius and glow are also set as dynamic properties, which can be read through a plain
        // QWidget pointer although this class is local to the file.
        setProperty("radius", radius);
        setProperty("glowing", glowing);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (content)
            layout->addWidget(content);
        // Created after the content is added, so it stacks above it. It stays out of the layout,
        // so it takes no space and resizeEvent has to place it.
        m_rivets = new RivetLayer(this);
    }
    RivetLayer *rivets() const { return m_rivets; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Repainted only for a new size: the panel's metal never changes on its own.
        m_cache.draw(painter, this, [this](QPainter &p) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
            // The shadows are painted before the clip is set, which would otherwise confine them
            // to the rounded shape.
            ExperienceKit::paintRoundedBoxShadow(p, QRectF(rect()), m_radius, {withAlpha(Qt::black, 0.72), {0, 10}, 22, 0});
            if (m_glowing)
                ExperienceKit::paintRoundedBoxShadow(p, QRectF(rect()), m_radius, {withAlpha(blood, 0.3), {}, 26, 0});
            // forgedPanel is given the size but not the radius, so this clip is what rounds the
            // corners of the metal.
            p.setClipPath(shape);
            DragonPaint::forgedPanel(p, size(), m_glowing);
        });
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // No layout manages the rivets, so they are fitted to the panel at each resize and raised
        // again above the content.
        m_rivets->setGeometry(rect());
        m_rivets->raise();
    }

private:
    qreal m_radius;
    bool m_glowing;
    SizedPaintCache m_cache;
    RivetLayer *m_rivets;
};

class Sigil : public QWidget {
public:
    explicit Sigil(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("house-dragon-sigil"));
        setFixedSize(30, 34);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        DragonPaint::sigil(p, size());
    }
};

class Rule : public QWidget {
public:
    explicit Rule(QWidget *parent) : QWidget(parent) { setFixedSize(58, 1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), withAlpha(brass, 0.72));
    }
};

class SectionHeading : public QWidget {
public:
    explicit SectionHeading(const QString &title)
    {
        setObjectName(QStringLiteral("dragon-section-heading"));
        setFixedHeight(48);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(new Sigil(this));
        row->addSpacing(10);
        auto *label = new ElidedLabel(title);
        label->setObjectName(QStringLiteral("section-title"));
        label->setTextFont(Theme::font(Theme::TextStyle::TitleLarge, QFont::Black));
        label->setColor(parchment);
        // The stretch gives the label what the fixed pieces leave: 30 for the sigil, 10 for the
        // gap and 58 for the rule, so a heading 400 wide has 302 for its title.
        row->addWidget(label, 1);
        row->addWidget(new Rule(this));
    }
};

class PosterFrame : public QWidget {
public:
    PosterFrame(qreal width, QWidget *image)
    {
        setObjectName(QStringLiteral("house-dragon-poster-frame"));
        setFixedWidth(int(std::round(width)));
        auto *holder = new QWidget;
        auto *inner = new QVBoxLayout(holder);
        // The margin is where the forged metal shows around the picture. A frame 200 wide leaves
        // 182 for the image.
        inner->setContentsMargins(9, 9, 9, 9);
        if (image) {
            inner->addWidget(image);
            new RoundedCornerCover(3, QColor::fromRgba(0xFF1E1613), image);
        }
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ForgedPanel(holder, 8, true));
    }
};

} // namespace

namespace ThemedPieces {

QWidget *dragonDetailBackdrop(QWidget *child)
{
    return new DetailBackdrop(child);
}

// Returned without a parent, so the caller has to put it in a widget or layout, or delete it.
QWidget *dragonHeroFrame()
{
    return new HeroFrame;
}

QWidget *dragonHeroTitle(const QString &title, bool compact)
{
    HeroTitleStyle style;
    style.titleFont = Theme::font(Theme::TextStyle::HeadlineSmall, QFont::Black);
    style.titleFont.setPixelSize(compact ? 31 : 50);
    style.titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    // Qt tries the families in order. The theme's own family is read before setFamilies replaces
    // the list, so it remains as the last fallback.
    style.titleFont.setFamilies({QStringLiteral("Cinzel"), QStringLiteral("Georgia"), QStringLiteral("Times New Roman"),
                                 style.titleFont.family()});
    style.titleColor = parchment;
    style.lineHeight = 0.98;
    style.shadowColor = Qt::black;
    style.shadowOffset = {0, 4};
    style.shadowBlur = 22;
    style.barGap = 9;
    style.bar = {56, 2};
    style.barColor = crimson;
    style.label = QStringLiteral("FIRE & BLOOD");
    style.labelFont = Theme::font(Theme::TextStyle::LabelSmall, QFont::Black);
    style.labelFont.setPixelSize(10);
    style.labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 2.4);
    style.labelColor = gold;
    auto *block = new ThemedHeroTitle(title, style);
    block->setObjectName(QStringLiteral("dragon-hero-title"));
    return block;
}

// The image is reparented into the frame through its layout, so the frame deletes it. A null image
// gives an empty frame.
QWidget *dragonPosterFrame(qreal width, QWidget *image)
{
    return new PosterFrame(width, image);
}

QWidget *dragonForgedPanel(QWidget *content, qreal radius, bool highlight)
{
    return new ForgedPanel(content, radius, highlight);
}

QWidget *dragonSectionHeading(const QString &title)
{
    return new SectionHeading(title);
}

} // namespace ThemedPieces
