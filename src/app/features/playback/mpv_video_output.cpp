/*
 * Shows a player's video in a widget, through one output that renders on a worker thread in
 * software and another that renders with OpenGL. `ready()` brings an output up in a fixed order:
 * wait for the player, check the decoder, choose hardware decoding, create the render context, and
 * only then switch libmpv's output and video track on. From then on a finished frame is noted on
 * the GUI thread, painted at the next paint event and counted through a posted event. The
 * `video-params` property and the widget's size together decide how large frames are rendered. The
 * render context has to be freed before the player's handle is destroyed, so both the player's
 * disposal and the output's destructor release it.
 */
#include "features/playback/mpv_video_output.h"

#include "features/playback/mpv_library.h"
#include "features/playback/mpv_player.h"
#include "features/playback/mpv_video_output_p.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <stdexcept>

using mpvoutput::GlRenderer;
using mpvoutput::SoftwareRenderer;

namespace {

// Empty unless a test has forced a kind; `preferredMpvVideoOutputKind()` reads it before looking
// at the platform.
std::optional<MpvVideoOutputKind> &forcedKind()
{
    static std::optional<MpvVideoOutputKind> kind;
    return kind;
}

// Registered with Qt on first use, so the number cannot clash with another event type registered
// the same way.
QEvent::Type frameDrawnEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// Probes by creating a real context, once: the answer is kept for the life of the process. The
// offscreen platform counts as having no OpenGL, without a probe.
bool openGlAvailable()
{
    static const bool available = [] {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            return false;
        QOpenGLContext context;
        return context.create();
    }();
    return available;
}

// The size the picture has on screen, after rotation: 1920 by 1080 with `rotate` 90 gives 1080 by
// 1920. An invalid value or a missing entry reads as 0 and yields an empty size, on which
// `renderSize()` falls back to the widget's own size.
QSize displaySize(const QVariant &videoParams)
{
    const QVariantMap params = videoParams.toMap();
    const int w = params.value(QStringLiteral("dw")).toInt(), h = params.value(QStringLiteral("dh")).toInt();
    const int rotate = params.value(QStringLiteral("rotate")).toInt();
    if (w <= 0 || h <= 0)
        return {};
    return rotate == 0 || rotate == 180 ? QSize(w, h) : QSize(h, w);
}

class SoftwareVideoOutput final : public MpvVideoOutput {
public:
    SoftwareVideoOutput(MpvPlayer *player, QWidget *parent) : MpvVideoOutput(player, parent)
    {
        // Qt no longer clears the widget before a paint, so `paintFrame()` has to cover every
        // pixel itself, bands included.
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_thread.setObjectName(QStringLiteral("mpv software renderer"));
        m_renderer.moveToThread(&m_thread);
        // With `this` as context the lambda runs on the GUI thread, so `m_frame` is written and
        // painted on the same thread and needs no lock.
        connect(&m_renderer, &SoftwareRenderer::frameReady, this,
                [this](const QImage &frame, bool newFrame, double renderMilliseconds) {
                    m_frame = frame;
                    noteFrameReady(newFrame, renderMilliseconds);
                });
        connect(player, &MpvPlayer::propertyChanged, this, [this](const QString &name, const QVariant &value) {
            if (name != QLatin1String("video-params"))
                return;
            m_videoSize = displaySize(value);
            updateRenderSize();
        });
    }

    void updateRenderSize()
    {
        // The size is in logical pixels, which leaves any scaling for a dense screen to the
        // painter. The call is queued because the renderer belongs to the worker thread; one
        // posted before that thread starts waits for its event loop.
        if (const QSize target = renderSize(1.0); !target.isEmpty())
            QMetaObject::invokeMethod(&m_renderer, [renderer = &m_renderer, target] { renderer->setSize(target); },
                                      Qt::QueuedConnection);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        MpvVideoOutput::resizeEvent(event);
        updateRenderSize();
    }

    // Released here and not in the base destructor, where the virtual call would no longer reach
    // this class and the thread and renderer would already be gone.
    ~SoftwareVideoOutput() override { releaseRenderContext(); }

    MpvVideoOutputKind kind() const override { return MpvVideoOutputKind::software; }
    QImage snapshot() override { return grab().toImage(); }

    void releaseRenderContext() override
    {
        // The thread must have ended before the context is freed, or a render could still be using
        // it; the GUI thread waits for that. Taking the pointer out makes a second call harmless,
        // as happens when the player is disposed first and the widget destroyed later.
        m_thread.quit();
        m_thread.wait();
        if (mpv_render_context *context = std::exchange(m_renderer.context, nullptr))
            m_renderer.api->renderContextFree(context);
    }

protected:
    QCoro::Task<> createRenderContext() override
    {
        // The widget may be deleted while a call is awaited. The local `player` spares the loop
        // from reading a member of a deleted object, and `self` tells when to stop.
        QPointer<SoftwareVideoOutput> self(this);
        MpvPlayer *player = m_player;
        // The creation options make the OpenGL renderer scale bilinearly without dithering; libmpv's
        // software renderer has settings of its own for that. Cheaper frames, and a first frame
        // whose scaler is made sooner.
        for (const auto &[name, value] : {std::pair{"zimg-scaler", "bilinear"}, std::pair{"zimg-dither", "no"}}) {
            const QString key = QString::fromLatin1(name), setting = QString::fromLatin1(value);
            try {
                co_await player->setProperty(key, setting);
            } catch (const MpvError &error) {
                if (error.disposed())
                    throw;
                // A libmpv without them renders with its own defaults.
            }
            if (!self)
                throw std::runtime_error("the video output was closed");
        }
        // Nothing is awaited from here to the end, so a disposal on the GUI thread cannot come
        // between this check and the use of the handle.
        mpv_handle *handle = m_player->handle();
        const MpvClientFunctions *functions = m_player->functions();
        if (!handle || !functions)
            throw std::runtime_error("the player is gone");
        char api[] = MPV_RENDER_API_TYPE_SW;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api}, {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context *context = nullptr;
        if (int error = functions->renderContextCreate(&context, handle, params); error < 0)
            throw MpvError(QStringLiteral("software render context: %1").arg(QString::fromUtf8(functions->errorString(error))), error);
        // Both fields are set before the thread starts, so the worker finds them complete.
        m_renderer.api = functions;
        m_renderer.context = context;
        m_thread.start();
        // Set last, since an update may arrive as soon as the callback is known and needs a
        // renderer that is ready for it.
        functions->renderContextSetUpdateCallback(context, &SoftwareRenderer::onUpdate, &m_renderer);
    }

    void paintEvent(QPaintEvent *) override { paintFrame(m_frame); }

private:
    QThread m_thread;
    SoftwareRenderer m_renderer;
    QImage m_frame;
};

class AcceleratedVideoOutput final : public MpvVideoOutput {
public:
    AcceleratedVideoOutput(MpvPlayer *player, QWidget *parent) : MpvVideoOutput(player, parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(&m_renderer, &GlRenderer::frameReady, this, &AcceleratedVideoOutput::noteFrameReady);
        connect(player, &MpvPlayer::propertyChanged, this, [this](const QString &name, const QVariant &value) {
            if (name != QLatin1String("video-params"))
                return;
            m_videoSize = displaySize(value);
            updateRenderSize();
        });
    }

    ~AcceleratedVideoOutput() override { releaseRenderContext(); }

    MpvVideoOutputKind kind() const override { return MpvVideoOutputKind::accelerated; }
    QImage snapshot() override { return grab().toImage(); }
    void releaseRenderContext() override { m_renderer.release(); }

protected:
    QCoro::Task<> createRenderContext() override
    {
        if (!openGlAvailable())
            throw std::runtime_error("no OpenGL context can be made here");
        mpv_handle *handle = m_player->handle();
        const MpvClientFunctions *functions = m_player->functions();
        if (!handle || !functions)
            throw std::runtime_error("the player is gone");
        if (!m_renderer.create(functions, handle))
            throw std::runtime_error("no OpenGL render context could be made");
        updateRenderSize();
        // Nothing is awaited here; this statement makes the function a coroutine, so the
        // exceptions above reach `ready()` through the task.
        co_return;
    }

    void resizeEvent(QResizeEvent *event) override
    {
        MpvVideoOutput::resizeEvent(event);
        updateRenderSize();
    }

    // In device pixels: the GPU scales, and painting the frame needs no scaling on the GUI thread.
    void updateRenderSize()
    {
        if (const QSize target = renderSize(devicePixelRatioF()); !target.isEmpty())
            m_renderer.setSize(target);
    }

    void paintEvent(QPaintEvent *) override { paintFrame(m_renderer.frame()); }

private:
    GlRenderer m_renderer;
};

} // namespace

std::optional<QString> softwarePlayerHardwareInterop()
{
#ifdef Q_OS_WIN
    return QStringLiteral("no");
#else
    return std::nullopt;
#endif
}

// The copying variant brings decoded pictures back to system memory, where the software output
// preferred on Windows can use them. `ready()` applies this value unless a test overrides "hwdec".
QString softwarePlayerHardwareDecoder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("auto-copy-safe");
#else
    return QStringLiteral("auto-safe");
#endif
}

bool softwarePlayerOutputHardwareAcceleration()
{
#ifdef Q_OS_WIN
    return false;
#else
    return true;
#endif
}

// A forced kind wins even where OpenGL is missing; `createRenderContext()` then throws. On Windows
// the first operand is false, so OpenGL is not even probed.
MpvVideoOutputKind preferredMpvVideoOutputKind()
{
    if (forcedKind())
        return *forcedKind();
    return softwarePlayerOutputHardwareAcceleration() && openGlAvailable() ? MpvVideoOutputKind::accelerated
                                                                            : MpvVideoOutputKind::software;
}

void setMpvVideoOutputKindForTesting(std::optional<MpvVideoOutputKind> kind)
{
    forcedKind() = kind;
}

MpvVideoOutput *MpvVideoOutput::create(MpvVideoOutputKind kind, MpvPlayer *player, QWidget *parent)
{
    MpvVideoOutput *output = kind == MpvVideoOutputKind::accelerated
        ? static_cast<MpvVideoOutput *>(new AcceleratedVideoOutput(player, parent))
        : new SoftwareVideoOutput(player, parent);
    // The guarded pointer covers a widget destroyed before its player: its destructor has then
    // released the context already.
    player->setRenderContextReleaser([output = QPointer<MpvVideoOutput>(output)] {
        if (output)
            output->releaseRenderContext();
    });
    return output;
}

MpvVideoOutput::MpvVideoOutput(MpvPlayer *player, QWidget *parent) : QWidget(parent), m_player(player)
{
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
}

MpvVideoOutput::~MpvVideoOutput() = default;

// Throws when any step fails, leaving the later ones undone. `self` is checked after each await
// that is followed by a use of the widget; the last two steps touch only the player.
QCoro::Task<> MpvVideoOutput::ready()
{
    QPointer<MpvVideoOutput> self(this);
    MpvPlayer *player = m_player;
    co_await player->ready();
    if (!self)
        throw std::runtime_error("the video output was closed");
    if (!co_await player->hasDecoder(QStringLiteral("h264")))
        throw std::runtime_error("libmpv offers no h264 decoder");
    QString decoder = MpvPlayer::optionOverride(QStringLiteral("hwdec"));
    if (decoder.isEmpty())
        decoder = softwarePlayerHardwareDecoder();
    co_await player->setProperty(QStringLiteral("hwdec"), decoder);
    if (!self)
        throw std::runtime_error("the video output was closed");
    // Has to precede `vo`: libmpv's "libmpv" output draws through a render context that already
    // exists.
    co_await createRenderContext();
    if (!self)
        throw std::runtime_error("the video output was closed");
    co_await player->setProperty(QStringLiteral("vo"), QStringLiteral("libmpv"));
    co_await player->setProperty(QStringLiteral("vid"), QStringLiteral("auto"));
}

void MpvVideoOutput::noteFrameRendered()
{
    ++m_framesRendered;
    Q_EMIT frameRendered();
    if (m_framesRendered == 1)
        Q_EMIT firstFrameRendered();
}

// Never larger than the video once its size is known, so enlarging is left to the painter. A 1920
// by 1080 video in an 800 by 600 widget at ratio 2 fits as 800 by 450 and renders at 1600 by 900;
// in a 1600 by 900 widget it would need 3200 by 1800 and stays at 1920 by 1080.
QSize MpvVideoOutput::renderSize(qreal pixelRatio) const
{
    QSize target = size() * pixelRatio;
    if (!m_videoSize.isEmpty()) {
        target = (QSizeF(pictureRect(m_videoSize).size()) * pixelRatio).toSize();
        if (target.width() > m_videoSize.width() || target.height() > m_videoSize.height() || target.isEmpty())
            target = m_videoSize;
    }
    return target;
}

void MpvVideoOutput::noteFrameReady(bool newFrame, double renderMilliseconds)
{
    // Qt may merge several updates into one paint, so the values add up until then: a new frame of
    // 7 ms followed by a redraw of 4 ms is reported as 7 ms and still counts as new.
    // `paintFrame()` puts the time back to -1, meaning nothing to report.
    m_pendingRenderMilliseconds = std::max(m_pendingRenderMilliseconds, renderMilliseconds);
    m_newFramePending |= newFrame;
    update();
}

void MpvVideoOutput::paintFrame(const QImage &frame)
{
    QElapsedTimer clock;
    clock.start();
    {
        // The inner block ends the painter before the clock is read, so finishing the drawing is
        // part of the measured time. A null frame gives an empty picture, and the whole widget is
        // filled black.
        QPainter painter(this);
        const QRect picture = frame.isNull() ? QRect() : pictureRect(frame.size());
        // Only the bands: the picture covers the rest.
        for (const QRect &band : QRegion(rect()).subtracted(picture))
            painter.fillRect(band, Qt::black);
        if (!picture.isEmpty()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(picture, frame);
        }
    }
    // A frame's raster time: libmpv's render plus drawing it here.
    if (m_pendingRenderMilliseconds >= 0)
        Q_EMIT frameTimed(std::exchange(m_pendingRenderMilliseconds, -1.0) + double(clock.nsecsElapsed()) / 1e6);
    // Counted once drawn, right after this paint has gone to the screen (ahead of frames already
    // queued for rendering), and not from inside the paint: what hears of it changes the widgets above.
    if (!frame.isNull() && std::exchange(m_newFramePending, false))
        QCoreApplication::postEvent(this, new QEvent(frameDrawnEvent()), Qt::HighEventPriority);
}

bool MpvVideoOutput::event(QEvent *event)
{
    if (event->type() != frameDrawnEvent())
        return QWidget::event(event);
    noteFrameRendered();
    return true;
}

// The largest centred rectangle with the frame's proportions, also enlarging small frames: 1920 by
// 1080 in an 800 by 600 widget becomes 800 by 450 at (0, 75), leaving a band of 75 above and
// below.
QRect MpvVideoOutput::pictureRect(QSize frame) const
{
    if (frame.isEmpty())
        return {};
    const QSize fitted = frame.scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

