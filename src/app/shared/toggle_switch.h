#pragma once
// The on/off switch: a rounded track with a round knob. Off, an outlined dark track with a small
// muted knob at the start; on, a track in the accent colour with a larger white knob at the end.
// The knob slides between the two; keyboard focus rings the track.
#include <QAbstractButton>

class QVariantAnimation;

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kTrackWidth = 52;
    static constexpr int kTrackHeight = 32;
    explicit ToggleSwitch(QWidget *parent = nullptr);
    // 0 off, 1 on; between the two while the knob slides.
    qreal knobPosition() const { return m_position; }
    QSize sizeHint() const override;
    // The track within the widget, which keeps room around it for the focus ring and the hover halo.
    QRectF trackRect() const;
    // The ring shows for focus that came from the keyboard, not from a click.
    bool showsFocusRing() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void slideTo(bool on);

    qreal m_position = 0;
    QVariantAnimation *m_slide;
};
