#pragma once
// What the libmpv view shows above its video: the loading layer (a circular indicator and a back
// button) and the terminal error panel.
#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

// The round back button of the loading layer and the error panel: white on dark glass at the
// top-start corner.
class PlayerLoadingBackButton : public QAbstractButton {
    Q_OBJECT
public:
    PlayerLoadingBackButton(std::function<void()> onPress, bool autofocus, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {44, 44}; }
    static constexpr int kInset = 12;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_autofocus;
};

// A circular indicator: an arc for a known fraction, else a spinning one.
class PlayerProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit PlayerProgressIndicator(QWidget *parent = nullptr);
    void setFraction(std::optional<double> fraction);
    std::optional<double> fraction() const { return m_fraction; }
    QSize sizeHint() const override { return {56, 56}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::optional<double> m_fraction;
    QVariantAnimation *m_spin;
};

class PlayerLoadingLayer : public QWidget {
    Q_OBJECT
public:
    explicit PlayerLoadingLayer(std::function<void()> onBack, QWidget *parent = nullptr);
    PlayerProgressIndicator *indicator() const { return m_indicator; }
    // Off while the controls above show their own back button in the same corner.
    void setBackVisible(bool visible);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    PlayerProgressIndicator *m_indicator;
    PlayerLoadingBackButton *m_back;
};

// Playback has failed for good: a back button and, centred, the message with a button that opens
// the file in an external player.
class PlayerPlaybackErrorView : public QWidget {
    Q_OBJECT
public:
    PlayerPlaybackErrorView(const QString &message, std::function<void()> onBack, std::function<void()> onExternalPlayer,
                            QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    PlayerLoadingBackButton *m_back;
};
