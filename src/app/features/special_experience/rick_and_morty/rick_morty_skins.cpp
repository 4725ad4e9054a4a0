// The detail page's pieces while a Rick and Morty world is applied: the world behind the page and
// the world over the hero's cover.
#include "features/special_experience/experience_assets.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/open_experience.h"
#include "features/special_experience/rick_and_morty/rick_morty_frosted.h"
#include "features/special_experience/rick_and_morty/rick_morty_portal_selection.h"
#include "features/special_experience/rick_and_morty/rick_morty_world.h"
#include "features/special_experience/themed_pieces.h"
#include "shared/backdrop_blur.h"
#include "shared/paint_cache.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using RickMortyColors::withAlpha;
using RickMortyPaint::drawCovering;
using RickMortyPaint::weighted;

namespace {


// The page's scroll view over its world: the picture shows at the top and fades into the ground.
class DetailBackdrop : public QWidget {
public:
    DetailBackdrop(RickMortyWorld world, QWidget *child) : m_world(world)
    {
        const RickMortyWorldData &data = rickMortyWorldData(world);
        setObjectName(QStringLiteral("rick-morty-detail-backdrop-") + QLatin1String(data.member));
        // It fills its whole box with the ground, so nothing behind it needs painting.
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_image = ExperienceAssets::picture(data.asset);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (child)
            layout->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        // Every scrolled frame repaints the page over it: the ground, picture and fade are one opaque
        // copy, laid on box by box (a copy under a clip of many boxes is far slower).
        const QImage &ground = groundPicture();
        ExperienceKit::paintPerRect(painter, event->region(), [&](const QRect &) { painter.drawImage(QPoint(0, 0), ground); });
    }

private:
    const QImage &groundPicture()
    {
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo({1, 1});
        if (m_ground.size() != pixels || m_ground.devicePixelRatio() != ratio) {
            // The ground fills it whole: copied rather than blended.
            m_ground = QImage(pixels, QImage::Format_RGB32);
            m_ground.setDevicePixelRatio(ratio);
            QPainter p(&m_ground);
            paintGround(p);
        }
        return m_ground;
    }

    void paintGround(QPainter &painter) const
    {
        const RickMortyWorldData &data = rickMortyWorldData(m_world);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = rect();
        painter.fillRect(box, data.base);
        if (!m_image.isNull()) {
            const QSize cover = m_image.size().scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding);
            drawCovering(painter, m_image.scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), box, true);
        }
        painter.fillRect(box, ExperienceKit::linearGradient(box, {0, -1}, {0, 1},
                                                            {withAlpha(data.base, 0.12), withAlpha(data.base, 0.74), withAlpha(data.base, 0.98)},
                                                            {0, 0.38, 0.88}));
    }

    RickMortyWorld m_world;
    QImage m_image;
    QImage m_ground;
};

class HeroFrame : public QWidget {
public:
    explicit HeroFrame(RickMortyWorld world) : m_world(world)
    {
        setObjectName(QStringLiteral("rick-morty-hero-frame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        m_image = ExperienceAssets::picture(rickMortyWorldData(world).asset);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        ExperienceKit::paintPerRect(painter, event->region(), [&](const QRect &) {
            m_cache.draw(painter, this, 0, [this](QPainter &p) { paintFrame(p); });
        });
    }

private:
    void paintFrame(QPainter &painter) const
    {
        const RickMortyWorldData &data = rickMortyWorldData(m_world);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = rect();
        painter.setOpacity(0.3);
        drawCovering(painter, m_image, box, false);
        painter.setOpacity(1);
        painter.fillRect(box, ExperienceKit::linearGradient(box, {1, -1}, {-1, 1},
                                                            {withAlpha(data.accent, 0.13), Qt::transparent, withAlpha(data.base, 0.72)}));
        painter.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1), withAlpha(data.accent, 0.36));
        // A small portal whose sparks stand still.
        paintRickPortalRing(painter, QRectF(64, 92, 96, 134), 0.18, data.accent, false);
    }

    RickMortyWorld m_world;
    QImage m_image;
    PaintCache m_cache;
};

// A frosted panel of the world: the page behind it blurred, under a box of the world's ground with
// an accent border and glow.
class PortalPanel : public QWidget {
public:
    PortalPanel(RickMortyWorld world, qreal radius, QWidget *content)
        : m_world(world), m_radius(radius), m_blur(this, PerformanceTuning::blurSigma(18))
    {
        setObjectName(QStringLiteral("rick-morty-portal-panel"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(box, m_radius, m_radius);
        painter.save();
        painter.setClipPath(clip);
        m_blur.paint(painter, event->region());
        painter.restore();
        // The glow's blur is the costly part, and a scrolled page repaints the panel every frame.
        m_look.draw(painter, this, 0, [this, box](QPainter &p) {
            const RickMortyWorldData &data = rickMortyWorldData(m_world);
            p.setRenderHint(QPainter::Antialiasing);
            // The glow's spread of 1 is the box grown by 1 with its corners; its straight middle is
            // blurred once, not along the whole panel.
            ExperienceKit::paintRoundedBoxShadow(p, box.adjusted(-1, -1, 1, 1), m_radius + 1, {withAlpha(data.accent, 0.075), {}, 30, 0});
            p.setPen(QPen(withAlpha(data.accent, 0.34), 1));
            p.setBrush(withAlpha(data.base, 0.76));
            p.drawRoundedRect(box, m_radius, m_radius);
        });
    }

private:
    RickMortyWorld m_world;
    qreal m_radius;
    RickMortyFrostedBackdrop m_blur;
    PaintCache m_look;
};

} // namespace

namespace ThemedPieces {

QWidget *rickMortyPortalPanel(RickMortyWorld world, qreal radius, QWidget *content)
{
    return new PortalPanel(world, radius, content);
}

QWidget *rickMortyDetailBackdrop(RickMortyWorld world, QWidget *child)
{
    return new DetailBackdrop(world, child);
}

QWidget *rickMortyHeroFrame(RickMortyWorld world)
{
    return new HeroFrame(world);
}

} // namespace ThemedPieces
