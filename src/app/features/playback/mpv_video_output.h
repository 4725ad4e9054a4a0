#pragma once
// The widget that shows a player's frames through libmpv's render interface: accelerated (OpenGL in
// an offscreen context, read back) or in software (frames rendered off the GUI thread). Both paint
// images, so the widgets above them show.
#include <QCoroTask>
#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>

class MpvPlayer;

// The platform's video settings: on Windows no interop, "auto-copy-safe" and the software output;
// elsewhere no interop setting, "auto-safe" and the accelerated output.
std::optional<QString> softwarePlayerHardwareInterop();
QString softwarePlayerHardwareDecoder();
bool softwarePlayerOutputHardwareAcceleration();

enum class MpvVideoOutputKind { accelerated, software };

// The output to make here: accelerated when the platform asks for it and an OpenGL context can be
// made (never under the offscreen platform).
MpvVideoOutputKind preferredMpvVideoOutputKind();
// Tests and benchmarks pick an output; nothing restores the platform's choice.
void setMpvVideoOutputKindForTesting(std::optional<MpvVideoOutputKind> kind);

class MpvVideoOutput : public QWidget {
    Q_OBJECT
public:
    // The output widget for `player`; its set-up (decoder check, "hwdec", render context, "vo" and
    // "vid") runs in ready().
    static MpvVideoOutput *create(MpvVideoOutputKind kind, MpvPlayer *player, QWidget *parent = nullptr);
    ~MpvVideoOutput() override;

    virtual MpvVideoOutputKind kind() const = 0;
    // Completes when frames can be shown; throws when libmpv has no "h264" decoder or no render
    // context can be made.
    QCoro::Task<> ready();
    // Frames that libmpv flagged as new, counted when they are drawn on the widget: a hidden output
    // counts none.
    bool hasRenderedFirstFrame() const { return m_framesRendered > 0; }
    qint64 framesRendered() const { return m_framesRendered; }
    QSize videoSize() const { return m_videoSize; }

    // The picture as shown, letterbox included.
    virtual QImage snapshot() = 0;

    // Frees the render context (with its GL context current); idempotent. Runs before the player's
    // handle goes.
    virtual void releaseRenderContext() = 0;

Q_SIGNALS:
    void frameRendered();
    void firstFrameRendered();
    // A frame reached the screen; the milliseconds it took to render and draw it.
    void frameTimed(double rasterMilliseconds);

protected:
    MpvVideoOutput(MpvPlayer *player, QWidget *parent);
    bool event(QEvent *event) override;
    // Makes the render context; completes when it exists.
    virtual QCoro::Task<> createRenderContext() = 0;
    void noteFrameRendered();
    // The part of the widget the picture fills at its aspect, centred, the rest black.
    QRect pictureRect(QSize frame) const;
    // Frames are rendered at the size they are shown (in pixels of `pixelRatio`), never above the
    // video's own: one conversion and no scaling on the GUI thread. Until the video's size is known
    // they fill the widget, and libmpv letterboxes the picture in them itself.
    QSize renderSize(qreal pixelRatio) const;
    // A rendered frame is waiting to be painted; `newFrame` as libmpv flagged it.
    void noteFrameReady(bool newFrame, double renderMilliseconds);
    // Paints `frame` letterboxed; emits frameTimed when a render is pending.
    void paintFrame(const QImage &frame);

    MpvPlayer *m_player;
    QSize m_videoSize;

private:
    qint64 m_framesRendered = 0;
    double m_pendingRenderMilliseconds = -1;   // none rendered since the last paint
    bool m_newFramePending = false;            // a new frame rendered, not yet drawn
};
