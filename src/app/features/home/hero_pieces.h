#pragma once
// The small pieces the rotating hero and the single-title banner share: a shadowed multi-line text,
// the year-and-type line, the IMDb pill, the frosted view button and the switch that animates an
// element out and in when its identity changes.
#include "data/resource.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class HeroBackdrop;
class InkRipple;
class QVariantAnimation;

// "سریال" for "tv_show", "مینی‌سریال" for "mini_series", else "فیلم".
QString heroTypeLabel(const Resource &post);

// Plain text in at most `maxLines` lines with an ellipsis, a line height factor and optional black
// shadows; drawn once per size into a picture.
class HeroText : public QWidget {
    Q_OBJECT
public:
    struct Style {
        QFont font;
        QColor color = Qt::white;
        int maxLines = 1;
        qreal lineHeight = 1.2;
        Qt::Alignment alignment = Qt::AlignRight;
        std::optional<Qt::LayoutDirection> direction;   // the widget's own when unset
        bool shadows = false;
    };
    explicit HeroText(const QString &text, Style style, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setTextFont(const QFont &font);
    QStringList visibleLines() const { return linesFor(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList linesFor(int width) const;
    int lineStep() const;
    Qt::LayoutDirection direction() const;

    QString m_text;
    Style m_style;
    QPixmap m_picture;
};

// The year in Persian digits (when at least 1), a dot, and the type label.
class HeroSecondaryMeta : public QWidget {
    Q_OBJECT
public:
    explicit HeroSecondaryMeta(const Resource &post, QWidget *parent = nullptr);
    void setPost(const Resource &post);
    QString yearText() const { return m_year; }
    QString typeLabel() const { return m_type; }
    bool showsDot() const { return !m_year.isEmpty(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_year;
    QString m_type;
};

// The IMDb-yellow pill with the score to one decimal.
class HeroInlineRating : public QWidget {
    Q_OBJECT
public:
    explicit HeroInlineRating(double score, QWidget *parent = nullptr);
    void setScore(double score);
    QString scoreText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_score;
};

// The frosted round button with a play icon and "مشاهده".
class HeroViewButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit HeroViewButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The blurred picture under the button, from the hero it stands on; without one the fill
    // stands on what is painted below.
    void setBackdrop(HeroBackdrop *backdrop);
    bool isRippling() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<HeroBackdrop> m_backdrop;
    InkRipple *m_ripple;
};

// Holds one element; when its identity key changes the old look fades out (300 ms, ease-in cubic)
// while the new one fades in and rises from 36 % of its height below (480 ms plus the delay,
// ease-out cubic from 18 % of the time). Both are drawn as pictures meanwhile, aligned centre-right.
class HeroAnimatedItem : public QWidget {
    Q_OBJECT
public:
    HeroAnimatedItem(QWidget *child, int delayMs, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    QString key() const { return m_key; }
    // With a new key, `change` updates the child and the change animates (at once when `animate` is
    // off or the item is not on screen); the same key changes nothing and `change` is not called.
    void setKey(const QString &key, const std::function<void()> &change, bool animate = true);
    bool isAnimating() const;
    // Runs a transition to the end at once (tests and reduced motion).
    void finish();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_child;
    int m_delayMs;
    QString m_key;
    QPixmap m_outgoing;
    QPixmap m_incoming;
    QVariantAnimation *m_animation = nullptr;
};
