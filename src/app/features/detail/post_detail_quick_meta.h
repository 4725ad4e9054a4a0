#pragma once
// The first block of the detail page's metadata column: the title line, up to four genre chips that
// open browse, and the IMDb, Rotten Tomatoes and Metacritic badges.
#include "data/resource.h"
#include "shared/app_theme.h"
#include "shared/paint_cache.h"
#include "shared/screens.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class ElidedLabel;

// What a press on a genre chip or a cast card does; openBrowse unless a test says otherwise.
using DetailBrowseOpener = std::function<void(QWidget *context, const BrowseFilters &filters)>;
DetailBrowseOpener defaultDetailBrowseOpener();

enum class ScoreBrandMark { RottenTomatoes, Metacritic };

// A brand's vector mark: the tomato untinted in a white disc, the Metacritic mark tinted.
class ScoreBrandIcon : public QWidget {
    Q_OBJECT
public:
    ScoreBrandIcon(ScoreBrandMark mark, const QColor &color, QWidget *parent = nullptr);
    ScoreBrandMark mark() const { return m_mark; }
    bool hasArtwork() const;
    QSize sizeHint() const override { return {27, 27}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ScoreBrandMark m_mark;
    QColor m_color;
};

class DetailScoreBadge : public QWidget {
    Q_OBJECT
public:
    static DetailScoreBadge *imdb(const QString &value, QWidget *parent);
    static DetailScoreBadge *rotten(const QString &value, QWidget *parent);
    static DetailScoreBadge *metacritic(const QString &value, QWidget *parent);

    QString value() const { return m_value; }
    QColor background() const { return m_background; }
    QColor foreground() const { return m_foreground; }
    QString label() const { return m_label; }
    std::optional<ScoreBrandMark> brandMark() const { return m_mark; }
    qreal cornerRadius() const { return m_radius; }
    std::optional<QColor> borderColor() const { return m_border; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DetailScoreBadge(QString value, QColor background, QColor foreground, QString label,
                     std::optional<ScoreBrandMark> mark, std::optional<QColor> glow, QWidget *parent);
    QRect pill() const;
    void paintBadge(QPainter &painter);

    QString m_value;
    QColor m_background;
    QColor m_foreground;
    QString m_label;
    std::optional<ScoreBrandMark> m_mark;
    std::optional<QColor> m_glow;
    qreal m_radius = 15;
    std::optional<QColor> m_border;
    ScoreBrandIcon *m_icon = nullptr;
    PaintCache m_paintCache;
};

class DetailGenreChip : public QAbstractButton {
    Q_OBJECT
public:
    DetailGenreChip(const QString &name, std::function<void()> onPress, QWidget *parent = nullptr);
    // The look's own chips where it has them, else the plain ones.
    AppTheme::ChipStyle chipStyle() const;
    QColor fillColor() const { return chipStyle().fill; }
    qreal cornerRadius() const { return chipStyle().shape.radius; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppTheme::ChipStyle m_lookStyle;
    PaintCache m_paintCache;
};

class PostDetailQuickMeta : public QWidget {
    Q_OBJECT
public:
    // The widget's parent must be in place: the chips and badges take the look of the scope above.
    PostDetailQuickMeta(const Resource &post, QWidget *parent, DetailBrowseOpener openBrowse = defaultDetailBrowseOpener());

    ElidedLabel *titleLine() const { return m_title; }
    QList<DetailGenreChip *> chips() const { return m_chips; }
    QList<DetailScoreBadge *> badges() const { return m_badges; }

private:
    ElidedLabel *m_title;
    QList<DetailGenreChip *> m_chips;
    QList<DetailScoreBadge *> m_badges;
};
