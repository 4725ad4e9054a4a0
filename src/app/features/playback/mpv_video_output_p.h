#pragma once
// The render-side objects of the two video outputs; they need signals and slots of their own.
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLWindow>
#include <QSize>

#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <atomic>
#include <cstring>
#include <functional>

namespace mpvoutput {

// libmpv's name for the bytes of QImage::Format_RGB32 (0xffRRGGBB in native order), which the toolkit
// paints without converting.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
inline constexpr char kFrameFormat[] = "bgr0";
#else
inline constexpr char kFrameFormat[] = "0rgb";
#endif

// Renders on its own thread; the GUI thread only receives finished images.
class SoftwareRenderer : public QObject {
    Q_OBJECT
public:
    mpv_render_context *context = nullptr;
    std::atomic<bool> updatePosted{false};

    // Called on libmpv's threads: only posts to the render thread.
    static void onUpdate(void *self)
    {
        auto *renderer = static_cast<SoftwareRenderer *>(self);
        if (!renderer->updatePosted.exchange(true))
            QMetaObject::invokeMethod(renderer, "render", Qt::QueuedConnection);
    }

public Q_SLOTS:
    void setSize(QSize size)
    {
        if (size == m_size)
            return;
        m_size = size;
        // A new size draws the frame on show again, so a resize never waits for the next frame.
        if (m_hadFrame && context)
            draw(false);
    }

    void render()
    {
        updatePosted = false;
        if (!context || !(mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME))
            return;
        m_hadFrame = true;
        draw(true);
    }

Q_SIGNALS:
    // `renderMilliseconds`: how long libmpv took to render the frame into its image.
    void frameReady(const QImage &frame, bool newFrame, double renderMilliseconds);

private:
    void draw(bool newFrame)
    {
        // Held alone while libmpv writes into it: a shared image would be copied by bits().
        QImage target = takeFreeBuffer();
        int size[2] = {m_size.width(), m_size.height()};
        size_t stride = size_t(target.bytesPerLine());
        char format[sizeof kFrameFormat];
        std::memcpy(format, kFrameFormat, sizeof format);
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, size},
            {MPV_RENDER_PARAM_SW_FORMAT, format},
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, target.bits()},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        QElapsedTimer clock;
        clock.start();
        const bool rendered = mpv_render_context_render(context, params) >= 0;
        const double renderMilliseconds = double(clock.nsecsElapsed()) / 1e6;
        if (rendered)
            makeOpaque(target);
        m_buffers.append(target);
        if (rendered)
            Q_EMIT frameReady(target, newFrame, renderMilliseconds);
    }

    // libmpv leaves the padding byte 0, where the image format holds 0xff: painted onto a surface
    // with alpha, the picture would otherwise be transparent.
    static void makeOpaque(QImage &image)
    {
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] |= 0xff000000u;
        }
    }

    // A buffer of the current size that the GUI no longer holds, so frames are not allocated anew
    // at every frame.
    QImage takeFreeBuffer()
    {
        for (qsizetype i = 0; i < m_buffers.size(); ++i) {
            if (m_buffers[i].size() == m_size && m_buffers[i].isDetached())
                return m_buffers.takeAt(i);
        }
        if (m_buffers.size() >= kMaxBuffers)
            m_buffers.removeFirst();
        return QImage(m_size, QImage::Format_RGB32);
    }

    static constexpr qsizetype kMaxBuffers = 3;
    // libmpv's video thread waits (up to 0.2 s) for every flagged frame to be rendered, and the
    // video's size may only reach the GUI after that: frames are never held back for want of a
    // size, so until one comes they go to a small placeholder.
    QSize m_size{16, 9};
    bool m_hadFrame = false;
    QList<QImage> m_buffers;
};

// A window of its own, so libmpv draws straight into the window's framebuffer: a GL widget would add
// a composition pass of the whole picture on every frame.
class GlSurface final : public QOpenGLWindow {
    Q_OBJECT
public:
    GlSurface() : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate) {}
    ~GlSurface() override { release(); }

    mpv_handle *handle = nullptr;
    mpv_render_context *context = nullptr;
    bool attempted = false;   // a creation was tried (context null: it failed)
    std::function<void(double renderMilliseconds)> frameShown;

    // Makes the render context at once when the GL context exists, else at the first show.
    void makeRenderContext()
    {
        if (!isValid())
            return;   // initializeGL will
        makeCurrent();
        createWithCurrentContext();
        doneCurrent();
    }

    void release()
    {
        if (!context)
            return;
        makeCurrent();
        mpv_render_context_free(std::exchange(context, nullptr));
        doneCurrent();
    }

    // Called on libmpv's threads: only posts to the GUI thread.
    static void onUpdate(void *self)
    {
        auto *surface = static_cast<GlSurface *>(self);
        if (!surface->m_updatePosted.exchange(true))
            QMetaObject::invokeMethod(surface, "frameDue", Qt::QueuedConnection);
    }

Q_SIGNALS:
    void attemptFinished();

protected:
    void initializeGL() override
    {
        // The GL context lives as long as this object, while its native window may be destroyed and
        // made again under it (the context is then made current on the new one): the render
        // context goes only when the GL context does.
        connect(QOpenGLWindow::context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { release(); },
                Qt::DirectConnection);
        createWithCurrentContext();
    }

    void paintGL() override
    {
        if (!QOpenGLContext::currentContext())
            return;
        if (!context) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        const qreal ratio = devicePixelRatio();
        mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(width() * ratio), int(height() * ratio), 0};
        int flip = 1;
        // The GUI thread must not sleep until the frame's display time.
        int block = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flip},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        QElapsedTimer clock;
        clock.start();
        mpv_render_context_render(context, params);
        if (std::exchange(m_frameFlagged, false) && frameShown)
            frameShown(double(clock.nsecsElapsed()) / 1e6);
    }

private Q_SLOTS:
    void frameDue()
    {
        m_updatePosted = false;
        if (!context)
            return;
        if (mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME) {
            m_frameFlagged = true;
            update();
        }
    }

private:
    void createWithCurrentContext()
    {
        if (!handle || context || attempted)
            return;
        attempted = true;
        mpv_opengl_init_params init{
            [](void *, const char *name) -> void * {
                QOpenGLContext *current = QOpenGLContext::currentContext();
                return current ? reinterpret_cast<void *>(current->getProcAddress(name)) : nullptr;
            },
            nullptr};
        char api[] = MPV_RENDER_API_TYPE_OPENGL;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, api},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&context, handle, params) >= 0)
            mpv_render_context_set_update_callback(context, &GlSurface::onUpdate, this);
        else
            context = nullptr;
        Q_EMIT attemptFinished();
    }

    std::atomic<bool> m_updatePosted{false};
    bool m_frameFlagged = false;
};

} // namespace mpvoutput
