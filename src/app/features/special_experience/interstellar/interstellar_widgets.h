#pragma once
// The small pieces the Interstellar overlay and its themed chrome share: the mission label, the
// mission's buttons and its text styles.
#include "shared/icons.h"
#include "shared/paint_cache.h"

#include <QAbstractButton>
#include <QFont>
#include <QWidget>

#include <functional>

class ElidedLabel;

namespace Interstellar {

// The page's font at `px` logical pixels, `weight` and letter `spacing`.
QFont textFont(qreal px, QFont::Weight weight, qreal spacing = 0);
// A one-line label; `leftToRight` for the English captions.
ElidedLabel *label(const QString &text, const QFont &font, const QColor &colour, bool leftToRight = false);

// A small upper-case English code over a Persian headline, in a dark panel.
class MissionLabel : public QWidget {
    Q_OBJECT
public:
    MissionLabel(const QString &code, const QString &title, QWidget *parent = nullptr);
    QString code() const { return m_code; }
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_code;
    QString m_title;
    PaintCache m_cache;
};

// The mission's buttons: outlined in steel or filled in amber, an icon and a label.
class MissionButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Outlined, Filled };
    using IconPainter = std::function<void(QPainter &, const QRectF &box, const QColor &colour)>;

    MissionButton(Kind kind, IconPainter icon, const QString &text, const QString &key, QWidget *parent = nullptr);
    Kind kind() const { return m_kind; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The look of the exit button of the themed page.
    struct Style {
        QColor fill, foreground, border;
        int paddingX = 16;
        int paddingY = 10;
        qreal iconSize = 18;
    };
    void setStyle(const Style &style);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintButton(QPainter &painter);

    Kind m_kind;
    IconPainter m_icon;
    Style m_style;
    PaintCache m_cache;
};

// An outlined round icon button.
class RoundIconButton : public QAbstractButton {
    Q_OBJECT
public:
    RoundIconButton(MissionButton::IconPainter icon, QColor foreground, QColor fill, QColor border, int diameter,
                    QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MissionButton::IconPainter m_icon;
    QColor m_foreground, m_fill, m_border;
};

// A rounded panel with a one-pixel border filling `widget`, kept in `cache` and copied into each
// rectangle `event` exposes: the themed page repaints its panels with every scrolled frame.
void paintKeptPanel(QWidget *widget, QPaintEvent *event, PaintCache &cache, qreal radius, const QColor &border, const QColor &fill);

// Icons the shared set lacks, drawn on the 24-unit grid into `box`.
MissionButton::IconPainter appIcon(AppIcon icon, bool rightToLeft = true);

} // namespace Interstellar
