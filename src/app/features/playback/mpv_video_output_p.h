#pragma once
// The render-side objects of the two video outputs; they need signals and slots of their own.
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QSize>

#include "features/playback/mpv_library.h"

#include <mpv/render_gl.h>

#include <atomic>
#include <cstring>
#include <memory>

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
    const MpvClientFunctions *api = nullptr;   // set with the context
    mpv_render_context *context = nullptr;
    std::atomic<bool> updatePosted{false};

    // Called on libmpv's threads: only posts to the render thread.
    static void onUpdate(void *self)
    {
        auto *renderer = static_cast<SoftwareRenderer *>(self);
        if (!renderer->updatePosted.exchange(true))
            QMetaObject::invokeMethod(renderer, &SoftwareRenderer::render, Qt::QueuedConnection);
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
        if (!context || !(api->renderContextUpdate(context) & MPV_RENDER_UPDATE_FRAME))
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
        const bool rendered = api->renderContextRender(context, params) >= 0;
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

// Renders through OpenGL into a framebuffer of an offscreen context and reads the pixels back, so the
// picture is painted by the widget like any other and the layers above it stay visible: a native GL
// window would always cover its sibling widgets. Lives on the GUI thread; it renders only when
// libmpv asks (or the size changes), and libmpv never sleeps here for a frame's display time.
class GlRenderer final : public QObject {
    Q_OBJECT
public:
    ~GlRenderer() override { release(); }

    mpv_render_context *context = nullptr;

    // Makes the GL context and libmpv's render context; false when either cannot be made.
    bool create(const MpvClientFunctions *functions, mpv_handle *handle)
    {
        if (context)
            return true;
        m_api = functions;
        m_surface.setFormat(m_gl.format());
        m_surface.create();
        if (!m_gl.create() || !m_surface.isValid() || !m_gl.makeCurrent(&m_surface))
            return false;
        mpv_opengl_init_params init{
            [](void *, const char *name) -> void * {
                QOpenGLContext *current = QOpenGLContext::currentContext();
                return current ? reinterpret_cast<void *>(current->getProcAddress(name)) : nullptr;
            },
            nullptr};
        char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, apiType},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (m_api->renderContextCreate(&context, handle, params) < 0)
            context = nullptr;
        m_gl.doneCurrent();
        if (context)
            m_api->renderContextSetUpdateCallback(context, &GlRenderer::onUpdate, this);
        return context != nullptr;
    }

    // libmpv frees its GL objects with the context current.
    void release()
    {
        if (!context && !m_fbo)
            return;
        const bool current = m_gl.makeCurrent(&m_surface);
        if (context)
            m_api->renderContextFree(std::exchange(context, nullptr));
        if (current)
            m_fbo.reset();
        else
            (void)m_fbo.release();   // its context is unusable: nothing can free it any more
        m_gl.doneCurrent();
    }

    void setSize(QSize size)
    {
        if (size == m_size)
            return;
        m_size = size;
        // A new size draws the frame on show again, so a resize never waits for the next frame.
        if (m_hadFrame)
            post();
    }

    // The last frame read back; painted from here, so the next one can reuse its memory.
    const QImage &frame() const { return m_frame; }

    // Called on libmpv's threads: only posts to the GUI thread, once until it has run.
    static void onUpdate(void *self) { static_cast<GlRenderer *>(self)->post(); }

Q_SIGNALS:
    // frame() holds it; `renderMilliseconds`: libmpv's render and the read-back.
    void frameReady(bool newFrame, double renderMilliseconds);

private Q_SLOTS:
    void renderDue()
    {
        m_posted = false;
        if (!context)
            return;
        const bool newFrame = m_api->renderContextUpdate(context) & MPV_RENDER_UPDATE_FRAME;
        m_hadFrame |= newFrame;
        if (newFrame || (m_hadFrame && m_frame.size() != m_size))
            draw(newFrame);
    }

private:
    void post()
    {
        if (!m_posted.exchange(true))
            QMetaObject::invokeMethod(this, &GlRenderer::renderDue, Qt::QueuedConnection);
    }

    void draw(bool newFrame)
    {
        if (!m_gl.makeCurrent(&m_surface))
            return;
        QElapsedTimer clock;
        clock.start();
        if (!m_fbo || m_fbo->size() != m_size) {
            // No alpha: read back, every pixel is opaque without a pass over the image.
            m_fbo = std::make_unique<QOpenGLFramebufferObject>(m_size, QOpenGLFramebufferObject::NoAttachment,
                                                               GL_TEXTURE_2D, GL_RGB8);
        }
        if (!m_fbo->isValid()) {
            m_gl.doneCurrent();
            return;
        }
        mpv_opengl_fbo fbo{int(m_fbo->handle()), m_size.width(), m_size.height(), GL_RGB8};
        // Unflipped, libmpv leaves the picture's top row at the framebuffer's row 0, the first that
        // glReadPixels returns: the image's own order.
        int flip = 0;
        int block = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flip},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        const bool rendered = m_api->renderContextRender(context, params) >= 0;
        if (rendered)
            readBack();
        m_gl.doneCurrent();
        if (rendered)
            Q_EMIT frameReady(newFrame, double(clock.nsecsElapsed()) / 1e6);
    }

    void readBack()
    {
        const bool gles = m_gl.isOpenGLES();
        // Desktop GL hands the pixels over in QImage's own 32-bit layout; GLES promises only RGBA bytes.
        const QImage::Format format = gles ? QImage::Format_RGBX8888 : QImage::Format_RGB32;
        // The frame painted last is written over in place unless someone (a snapshot) still holds it.
        if (m_frame.size() != m_size || m_frame.format() != format || !m_frame.isDetached())
            m_frame = QImage(m_size, format);
        QOpenGLFunctions *gl = m_gl.functions();
        gl->glBindFramebuffer(GL_FRAMEBUFFER, m_fbo->handle());
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl->glReadPixels(0, 0, m_size.width(), m_size.height(), gles ? GL_RGBA : kDesktopFormat,
                         gles ? GL_UNSIGNED_BYTE : kDesktopType, m_frame.bits());
        gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    static constexpr GLenum kDesktopFormat = 0x80E1;   // GL_BGRA
    static constexpr GLenum kDesktopType = 0x8367;     // GL_UNSIGNED_INT_8_8_8_8_REV: 0xAARRGGBB words

    const MpvClientFunctions *m_api = nullptr;
    QOpenGLContext m_gl;
    QOffscreenSurface m_surface;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
    std::atomic<bool> m_posted{false};
    // libmpv's video thread waits for every flagged frame to be rendered, and the video's size may
    // only come after the first: until a size comes frames go to a small placeholder.
    QSize m_size{16, 9};
    bool m_hadFrame = false;
    QImage m_frame;
};

} // namespace mpvoutput
