/*
 * Supports themed skins in three ways: by keeping costly painting in images, by following other
 * widgets, and by preparing a look ahead of its page. The caches draw once in widget units at the
 * device's pixel ratio and are redrawn when the pixel size changes. RoundedCornerCover,
 * TargetShadowLayer and MotionWatcher install event filters on the widget they serve and update
 * from its events. lookRehearsal returns a list of steps that build and render sample pieces off
 * screen, and runAhead runs such a list on timers, one step at a time.
 */
#include "features/special_experience/themed_skin_support.h"

#include "features/special_experience/experience_host.h"
#include "features/special_experience/open_detail_look.h"
#include "platform/reduced_motion.h"
#include "shared/layout.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

// Fits the image into the box with its proportions kept, in device pixels: 400 by 200 in a 100 by
// 100 box at ratio 2 becomes 200 by 100 pixels, shown as 100 by 50. A null image or an empty box
// gives a null image.
QImage fittedImage(const QImage &image, QSizeF box, qreal dpr)
{
    if (image.isNull() || box.isEmpty())
        return {};
    // A very thin image could round to zero on one side, so each side is kept to at least a pixel.
    // The proportions are settled here, which is why the scaling below may ignore them.
    const QSize fitted = (QSizeF(image.size()).scaled(box, Qt::KeepAspectRatio) * dpr).toSize().expandedTo({1, 1});
    QImage scaled = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(dpr);
    return scaled;
}

// Calls `paint` only when there is no pixmap yet or the widget's size or pixel ratio has changed.
// A change in anything else that `paint` reads goes unnoticed here.
void SizedPaintCache::draw(QPainter &painter, const QWidget *widget, const std::function<void(QPainter &)> &paint)
{
    const qreal dpr = widget->devicePixelRatioF();
    if (m_pixmap.isNull() || m_pixmap.size() != widget->size() * dpr || m_pixmap.devicePixelRatio() != dpr) {
        m_pixmap = QPixmap(widget->size() * dpr);
        m_pixmap.setDevicePixelRatio(dpr);
        m_pixmap.fill(Qt::transparent);
        QPainter cache(&m_pixmap);
        cache.setRenderHint(QPainter::Antialiasing);
        paint(cache);
        // Counts real renders, not draws from the cache.
        ++m_renders;
    }
    painter.drawPixmap(0, 0, m_pixmap);
}

CachedBackdrop::CachedBackdrop(QWidget *child, QWidget *parent) : QWidget(parent)
{
    // Tells Qt that paintEvent covers the whole area, so Qt does not clear it first. That is why
    // the cache starts out black and not transparent.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

void CachedBackdrop::paintEvent(QPaintEvent *event)
{
    const qreal dpr = devicePixelRatioF();
    if (m_cache.isNull() || m_cache.size() != size() * dpr) {
        m_cache = QPixmap(size() * dpr);
        m_cache.setDevicePixelRatio(dpr);
        m_cache.fill(Qt::black);
        QPainter cache(&m_cache);
        cache.setRenderHint(QPainter::Antialiasing);
        paintBackdrop(cache, QRectF(rect()));
        ++m_renders;
    }
    QPainter painter(this);
    const QRect area = event->rect();
    // Copies just the exposed part. The source rectangle is in pixmap pixels: an area of 100 by 50
    // at (10, 20) reads 200 by 100 from (20, 40) at ratio 2.
    painter.drawPixmap(area, m_cache, QRectF(QRectF(area).topLeft() * dpr, QSizeF(area.size()) * dpr).toRect());
}

CachedLayer::CachedLayer(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void CachedLayer::paintEvent(QPaintEvent *)
{
    const qreal dpr = devicePixelRatioF();
    if (m_cache.isNull() || m_cache.size() != size() * dpr) {
        m_cache = QPixmap(size() * dpr);
        m_cache.setDevicePixelRatio(dpr);
        // Unlike CachedBackdrop this starts transparent, so whatever paintLayer leaves untouched
        // shows the widgets beneath.
        m_cache.fill(Qt::transparent);
        QPainter cache(&m_cache);
        cache.setRenderHint(QPainter::Antialiasing);
        paintLayer(cache, QRectF(rect()));
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_cache);
}

// The cover is a sibling of the target, not its child, so it can lie on top of it. `target` must
// not be null, as its parent is read straight away.
RoundedCornerCover::RoundedCornerCover(qreal radius, QColor fill, QWidget *target)
    : QWidget(target->parentWidget()), m_radius(radius), m_fill(fill), m_target(target)
{
    setObjectName(QStringLiteral("rounded-corner-cover"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    target->installEventFilter(this);
    follow();
}

void RoundedCornerCover::follow()
{
    // The geometry copied below is relative to the shared parent. Once the target has another
    // parent it would mean a different place, so the cover hides.
    if (!m_target || m_target->parentWidget() != parentWidget()) {
        hide();
        return;
    }
    setGeometry(m_target->geometry());
    raise();
    show();
}

bool RoundedCornerCover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target && (event->type() == QEvent::Resize || event->type() == QEvent::Move
                                || event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        follow();
    return QWidget::eventFilter(watched, event);
}

void RoundedCornerCover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    QPainterPath inside;
    inside.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    // The full rectangle minus the rounded one leaves the four corner pieces, and the target shows
    // through everywhere else.
    p.fillPath(outside.subtracted(inside), m_fill);
}

MotionWatcher::MotionWatcher(QWidget *widget, std::function<void(bool)> onChange)
    : QObject(widget), m_widget(widget), m_onChange(std::move(onChange))
{
    widget->installEventFilter(this);
    // The system setting counts only while there is no host, since a host announces its own
    // changes through the connection made in retarget().
    connect(&reducedMotion(), &ReducedMotionSource::changed, this, [this] {
        if (!m_host)
            report();
    });
    // Finds the host and reports at once, so `onChange` already runs during construction.
    retarget();
}

TargetShadowLayer::TargetShadowLayer(QWidget *target, qreal radius, QList<ExperienceKit::BoxShadow> shadows, QWidget *parent)
    : QWidget(parent), m_target(target), m_radius(radius), m_shadows(std::move(shadows))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    if (target)
        target->installEventFilter(this);
}

void TargetShadowLayer::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    // Only the shown area is repainted. The shadow picture stays valid, because the opacity is
    // applied when it is drawn.
    update(m_shown);
}

QRect TargetShadowLayer::targetRect() const
{
    if (!m_target)
        return {};
    // Goes through global coordinates because the target may have a different parent from this
    // layer.
    return QRect(mapFromGlobal(m_target->mapToGlobal(QPoint())), m_target->size());
}

int TargetShadowLayer::reach() const
{
    // Each shadow's offset, spread and three sigmas of its blur (the sigma is half the blur).
    qreal most = 0;
    // Takes the larger offset for both axes. An offset of (0, 8) with spread 2 and blur 24 needs 8
    // + 2 + 36 = 46, and the extra unit on return makes 47.
    for (const ExperienceKit::BoxShadow &shadow : m_shadows)
        most = std::max(most, std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y())) + shadow.spread + 1.5 * shadow.blur);
    return int(std::ceil(most)) + 1;
}

void TargetShadowLayer::follow()
{
    const QRect now = m_target && m_target->isVisible() ? targetRect().adjusted(-reach(), -reach(), reach(), reach()) : QRect();
    if (now == m_shown)
        return;
    // Covers the old and the new place, so the shadow is wiped where the target was and drawn
    // where it is now. A hidden target has an empty rectangle, which leaves only the wiping.
    update(m_shown.united(now));
    m_shown = now;
}

bool TargetShadowLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TargetShadowLayer::paintEvent(QPaintEvent *event)
{
    // When one of its ancestors moves, the target gets no Move event, so its place is checked
    // again on each paint.
    follow();
    if (m_shown.isEmpty() || m_opacity <= 0 || !event->region().intersects(m_shown))
        return;
    const QRect target = targetRect();
    const int margin = reach();
    const qreal ratio = devicePixelRatioF();
    // The picture depends on size and pixel ratio only, so moving or fading the target reuses it.
    if (m_pictureFor != target.size() || m_picture.devicePixelRatio() != ratio) {
        m_pictureFor = target.size();
        m_picture = QImage((QSizeF(target.size() + QSize(2 * margin, 2 * margin)) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter p(&m_picture);
        p.setRenderHint(QPainter::Antialiasing);
        // The rounded box's own shadow: layers of one style share its blurred corners, so a page
        // that gains several of them at once blurs each style once.
        const QRectF box = QRectF(margin, margin, target.width(), target.height()).adjusted(0.5, 0.5, -0.5, -0.5);
        for (const ExperienceKit::BoxShadow &shadow : std::as_const(m_shadows))
            ExperienceKit::paintRoundedBoxShadow(p, box, m_radius, shadow);
    }
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    // The picture is wider than the target by the margin on each side, so it starts that much
    // further up and left.
    painter.drawImage(target.topLeft() - QPoint(margin, margin), m_picture);
}

bool MotionWatcher::reduceMotion() const
{
    // A host decides alone when there is one. Without it, either of the two system settings is
    // enough to reduce motion.
    if (m_host)
        return m_host->reduceMotion();
    const ReducedMotionSource &source = reducedMotion();
    return source.prefersReducedMotion() || source.accessibleNavigation();
}

bool MotionWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // Show is watched too, because a new parent further up the chain sends this widget no
    // ParentChange.
    if (watched == m_widget && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        retarget();
    return QObject::eventFilter(watched, event);
}

void MotionWatcher::retarget()
{
    ExperienceHost *host = nullptr;
    // Stops at the nearest ancestor that is a host, or ends with none at the top of the tree.
    for (QWidget *w = m_widget->parentWidget(); w && !host; w = w->parentWidget())
        host = dynamic_cast<ExperienceHost *>(w);
    if (host != m_host) {
        // Drops the former host's signal, so it can no longer trigger reports after the widget has
        // moved.
        disconnect(m_connection);
        m_host = host;
        if (host)
            m_connection = connect(host, &ExperienceHost::reduceMotionChanged, this, [this] { report(); });
    }
    // Reports even when the host is the same, so the callback may get the same value twice in a
    // row.
    report();
}

void MotionWatcher::report()
{
    if (m_onChange)
        m_onChange(reduceMotion());
}

namespace {

// Apart enough that the frames between two steps run as they would without them.
constexpr std::chrono::milliseconds kAheadGap{40};

void runNextAhead(QObject *owner, const std::shared_ptr<QList<std::function<void()>>> &steps)
{
    // The owner is the timer's context: if it is destroyed, the pending step does not run and the
    // list is released with the lambda.
    QTimer::singleShot(kAheadGap, owner, [owner, steps] {
        if (steps->isEmpty())
            return;
        // Taken off the list before it runs, so it cannot run twice. The next timer starts only
        // after the step has returned, so a step of 30 ms puts 70 ms between two starts.
        const std::function<void()> step = steps->takeFirst();
        step();
        if (!steps->isEmpty())
            runNextAhead(owner, steps);
    });
}

} // namespace

void runAhead(QObject *owner, QList<std::function<void()>> steps)
{
    // The list is shared because each timer's lambda hands it on to the next. The call returns at
    // once, and the first step runs after the first gap.
    if (!steps.isEmpty())
        runNextAhead(owner, std::make_shared<QList<std::function<void()>>>(std::move(steps)));
}

QList<std::function<void()>> lookRehearsal(ExperienceScope *themed, QSize page, const QWidget *shown)
{
    // This function resizes the scope and gives it new content, so `themed` should be a scope kept
    // for the rehearsal. The content goes in before the look is read from it.
    themed->resize(1280, 720);
    auto *content = new QWidget;
    themed->setContent(content);
    const DetailLook look = DetailLook::of(content);
    // Latin and Persian letters and both kinds of digits: each script opens its own fonts.
    const QString sample = QStringLiteral("Title 2024 \u0639\u0646\u0648\u0627\u0646 \u06F1\u06F4\u06F0\u06F3");
    // A piece that shows text stays (hidden) under the scope: while its fonts are in use, the font
    // cache does not let them go before the page needs them.
    const auto paintOnce = [content = QPointer<QWidget>(content)](const std::function<QWidget *()> &make, QSize size, bool keep) {
        // Steps run later, when the scope may be gone. The guarded pointer is then null and the
        // step does nothing.
        if (!content)
            return;
        QWidget *piece = make();
        // Makes the piece a hidden child of the content, so a kept one is deleted along with it.
        piece->setParent(content);
        const QSize hint = piece->sizeHint().expandedTo({1, 1});
        const int width = size.width() > 0 ? size.width() : hint.width();
        // A height of 0 means it is worked out: from the width if the piece supports that,
        // otherwise from the size hint.
        const int height = size.height() > 0 ? size.height() : piece->hasHeightForWidth() ? piece->heightForWidth(width) : hint.height();
        piece->resize(width, std::max(1, height));
        QImage image(piece->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Runs the piece's real painting into an image without showing it, which is what fills the
        // caches.
        piece->render(&image);
        if (!keep)
            delete piece;
    };
    QList<std::function<void()>> steps;
    // Optional parts of the look are tested first, so a theme that lacks one simply gets fewer
    // steps.
    if (look.heroTitle) {
        for (const bool compact : {false, true}) {
            steps.append([=] { paintOnce([=] { return look.heroTitle(sample, compact); }, {compact ? 420 : 680, 0}, true); });
        }
        if (const QWidget *title = shown ? shown->findChild<QWidget *>(QStringLiteral("detail-hero-title")) : nullptr) {
            // Text, compactness and width are read now and copied into the step, so `shown` need
            // not outlive this call.
            const QString text = title->property("text").toString();
            const bool compact = title->property("compact").toBool();
            const int width = title->width();
            if (!text.isEmpty() && width > 0)
                steps.append([=] { paintOnce([=] { return look.heroTitle(text, compact); }, {width, 0}, false); });
        }
    }
    if (look.playButton)
        steps.append([=] { paintOnce([=] { return look.playButton(false, [] {}); }, {}, true); });
    if (look.backdrop && !page.isEmpty())
        steps.append([=] { paintOnce([=] { return look.backdrop(new QWidget); }, page, false); });
    // Panels in the theme's skin: the blurred corners of their shadows are kept for the page's own.
    steps.append([=] { paintOnce([] { return new GlassPanel(new QWidget); }, {640, 420}, false); });
    if (look.metadataPanel)
        steps.append([=] { paintOnce([=] { return look.metadataPanel(new QWidget); }, {640, 420}, false); });
    if (look.posterFrame)
        steps.append([=] { paintOnce([=] { return look.posterFrame(240, new QWidget); }, {300, 450}, false); });
    // The page's section headings take the theme's own.
    steps.append([=] { paintOnce([=] { return new SectionHeader(sample); }, {680, 0}, true); });
    if (look.sectionPlate)
        steps.append([=] { paintOnce([=] { return look.sectionPlate(sample); }, {}, true); });
    return steps;
}
