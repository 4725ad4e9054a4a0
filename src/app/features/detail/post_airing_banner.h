#pragma once
// The on-air banner of a series still being broadcast: the weekday of its new episodes beside a
// pulsing live dot.
#include "data/resource.h"

#include <QWidget>

#include <optional>

class ElidedLabel;
class QVariantAnimation;

struct PostAiringInfo {
    QString dayText;   // as the service sends it, or the weekly fallback
};

// None unless the post is a series or mini-series whose quick metadata says it is airing.
std::optional<PostAiringInfo> postAiringInfo(const Resource &post);
// The banner's text for a day: the day name in the plural ("on Saturdays").
QString airingBannerText(const QString &dayText);

// The ring of the dot grows and fades once every 1.4 s while the dot is shown.
class LiveBroadcastDot : public QWidget {
    Q_OBJECT
public:
    explicit LiveBroadcastDot(QWidget *parent = nullptr);
    bool isAnimating() const;
    QSize sizeHint() const override { return {17, 17}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_controller;
};

// Takes no room when the post is not airing.
class PostAiringStatusBanner : public QWidget {
    Q_OBJECT
public:
    explicit PostAiringStatusBanner(const Resource &post, QWidget *parent = nullptr);
    void setPost(const Resource &post);
    // Empty while nothing is shown.
    QString text() const;
    LiveBroadcastDot *dot() const { return m_dot; }
    QWidget *pill() const { return m_pill; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QWidget *m_pill;
    LiveBroadcastDot *m_dot;
    ElidedLabel *m_label;
    QPixmap m_glow;   // the pill's glow, made when its size changes
    QSize m_glowSize;
};
