#include "features/special_experience/themed_skin_support.h"

#include "features/special_experience/experience_host.h"
#include "platform/reduced_motion.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

QImage fittedImage(const QImage &image, QSizeF box, qreal dpr)
{
    if (image.isNull() || box.isEmpty())
        return {};
    const QSize fitted = (QSizeF(image.size()).scaled(box, Qt::KeepAspectRatio) * dpr).toSize().expandedTo({1, 1});
    QImage scaled = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(dpr);
    return scaled;
}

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
        ++m_renders;
    }
    painter.drawPixmap(0, 0, m_pixmap);
}

CachedBackdrop::CachedBackdrop(QWidget *child, QWidget *parent) : QWidget(parent)
{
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
        m_cache.fill(Qt::transparent);
        QPainter cache(&m_cache);
        cache.setRenderHint(QPainter::Antialiasing);
        paintLayer(cache, QRectF(rect()));
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_cache);
}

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
    p.fillPath(outside.subtracted(inside), m_fill);
}

MotionWatcher::MotionWatcher(QWidget *widget, std::function<void(bool)> onChange)
    : QObject(widget), m_widget(widget), m_onChange(std::move(onChange))
{
    widget->installEventFilter(this);
    connect(&reducedMotion(), &ReducedMotionSource::changed, this, [this] {
        if (!m_host)
            report();
    });
    retarget();
}

bool MotionWatcher::reduceMotion() const
{
    if (m_host)
        return m_host->reduceMotion();
    const ReducedMotionSource &source = reducedMotion();
    return source.prefersReducedMotion() || source.accessibleNavigation();
}

bool MotionWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        retarget();
    return QObject::eventFilter(watched, event);
}

void MotionWatcher::retarget()
{
    ExperienceHost *host = nullptr;
    for (QWidget *w = m_widget->parentWidget(); w && !host; w = w->parentWidget())
        host = dynamic_cast<ExperienceHost *>(w);
    if (host != m_host) {
        disconnect(m_connection);
        m_host = host;
        if (host)
            m_connection = connect(host, &ExperienceHost::reduceMotionChanged, this, [this] { report(); });
    }
    report();
}

void MotionWatcher::report()
{
    if (m_onChange)
        m_onChange(reduceMotion());
}
