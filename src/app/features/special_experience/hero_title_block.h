#pragma once
// A themed hero title: an optional kicker line, the title in at most two lines with a soft shadow,
// and a bar with a short label below. Laid out left to right; the title's shadow is blurred once
// per width, not on every repaint of the hero.
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>

// A hero title's picture kept across pages by `key` (what it shows, its fonts, size and pixel ratio):
// its glow's blur is the dearest part of a title, and a page that shows the same title again (the
// theme coming back, the hero rebuilt for a new look) finds it made.
QPixmap keptHeroTitlePicture(const QString &key, const std::function<QPixmap()> &make);

struct HeroTitleStyle {
    QString kicker;   // empty: none
    QFont kickerFont;
    QColor kickerColor;
    int kickerGap = 0;
    QFont titleFont;
    QColor titleColor;
    qreal lineHeight = 1;   // a fraction of the font's size
    QColor shadowColor;
    QPointF shadowOffset;
    qreal shadowBlur = 0;
    int barGap = 0;
    QSizeF bar;
    QColor barColor;
    int labelGap = 8;
    QString label;
    QFont labelFont;
    QColor labelColor;
};

class ThemedHeroTitle : public QWidget {
    Q_OBJECT
public:
    ThemedHeroTitle(const QString &title, const HeroTitleStyle &style, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    const HeroTitleStyle &style() const { return m_style; }
    // The title's lines as drawn at the current width, ellipsis included.
    QStringList lines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QStringList linesAt(int width) const;
    qreal titleLineHeight() const;

    QString m_title;
    HeroTitleStyle m_style;
    QPixmap m_titleCache;
};
