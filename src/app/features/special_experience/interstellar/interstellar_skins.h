#pragma once
// The pieces the detail page and the shared widgets take while the Interstellar theme is on: the
// black-hole backdrop, the hero's frame and title, the poster frame, the glass panel, the section
// heading and the orbital play button.
#include "features/special_experience/open_experience.h"
#include "shared/paint_cache.h"

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class AppNetworkImage;
class ExperienceHost;
class QVariantAnimation;

class InterstellarDetailBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit InterstellarDetailBackdrop(QWidget *child, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QPixmap m_picture;   // the ground made once per size
};

class InterstellarHeroFrame : public QWidget {
    Q_OBJECT
public:
    explicit InterstellarHeroFrame(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QPixmap m_picture;
};

class InterstellarHeroTitle : public QWidget {
    Q_OBJECT
public:
    InterstellarHeroTitle(const QString &title, bool compact, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    bool isCompact() const { return m_compact; }
    QFont titleFont() const;
    // The title as drawn, at most two lines.
    QStringList lines() const;
    // The block stands at the left of the widget as wide as its widest row, the title's lines and the
    // two labels each reading from its right-hand edge.
    qreal blockWidth() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    bool m_compact;
    QPixmap m_picture;
};

class InterstellarPosterFrame : public QWidget {
    Q_OBJECT
public:
    InterstellarPosterFrame(qreal width, QWidget *poster, QWidget *parent = nullptr);
    ~InterstellarPosterFrame() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<AppNetworkImage> m_image;
    qreal m_imageRadius = -1;
    PaintCache m_cache;
};

class InterstellarGlassPanel : public QWidget {
    Q_OBJECT
public:
    InterstellarGlassPanel(QWidget *content, qreal radius, QWidget *parent = nullptr);
    qreal radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QPixmap m_picture;
};

class InterstellarSectionHeading : public QWidget {
    Q_OBJECT
public:
    explicit InterstellarSectionHeading(const QString &title, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class InterstellarOrbitalPlayButton : public ThemedPieces::ThemedPlayButton {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 18000;
    static constexpr double kRestingTurn = 0.07;

    InterstellarOrbitalPlayButton(bool busy, std::function<void()> play, QWidget *parent = nullptr);
    void setBusy(bool busy) override;
    bool isBusy() const override { return m_busy; }
    // The ring's turn, 0..1.
    double turn() const;
    bool isTurning() const;
    QWidget *centreButton() const { return m_centre; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void watchHost();
    void syncMotion();

    bool m_busy;
    std::function<void()> m_play;
    QVariantAnimation *m_rotation;
    QVariantAnimation *m_spinner;
    QWidget *m_ring;
    QWidget *m_centre;
    QPointer<ExperienceHost> m_host;
    QMetaObject::Connection m_hostConnection;
    bool m_reduceMotion = false;
    bool m_synced = false;
    QPixmap m_picture;
};

namespace ThemedPieces {
// The detail page's metadata block in the glass panel, with its inner and outer margins.
QWidget *interstellarMetadataPanel(QWidget *blocks);
}
