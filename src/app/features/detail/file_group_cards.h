#pragma once
// The cards of a title's download tab: per version for a film, per season then quality for a
// series, down to the row of one file with its download, play and share buttons. Read-only views
// of the file groups; each card builds the rows of a closed group only when it is opened.
#include "data/download_groups.h"
#include "data/resource.h"

#include <QWidget>

#include <functional>

class QBoxLayout;
class QVBoxLayout;
class IconView;

// A header that opens and closes the body under it. The body is made by `buildBody` on the first
// opening; closing deletes it unless `keepBody`, so a closed card holds no rows. Without an arrow
// colour the arrow takes the theme's icon colour.
class FileGroupTile : public QWidget {
    Q_OBJECT
public:
    FileGroupTile(QWidget *leading, QWidget *title, QWidget *subtitle, std::function<QWidget *()> buildBody,
                  bool keepBody, std::optional<QColor> arrowColor, QWidget *parent = nullptr);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QWidget *header() const { return m_header; }
    QWidget *body() const { return m_body; }

Q_SIGNALS:
    void expandedChanged(bool expanded);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_header;
    IconView *m_arrow;
    QVBoxLayout *m_column;
    QWidget *m_body = nullptr;
    std::function<QWidget *()> m_buildBody;
    bool m_keepBody;
    bool m_expanded = false;
};

// Film: one card per version listing every file of it, closed at first.
class DownloadFileTypeGroupCard : public QWidget {
    Q_OBJECT
public:
    DownloadFileTypeGroupCard(const Resource &post, const DownloadFileTypeGroup &group, QWidget *parent = nullptr);
    FileGroupTile *tile() const { return m_tile; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FileGroupTile *m_tile;
    QColor m_color;
};

// One file of a film: resolution, quality, size and badges over the three buttons.
class FileLinkCard : public QWidget {
    Q_OBJECT
public:
    FileLinkCard(const Resource &post, const Resource &file, QWidget *parent = nullptr);
    QStringList metaTexts() const { return m_meta; }   // "label value" of the three labelled values
    QStringList badges() const { return m_badges; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_meta;
    QStringList m_badges;
    QColor m_fill;
    QColor m_border;
};

// Series: one card per season or group, the first season open; its quality cards stay built while
// it is closed, so they keep their own state.
class SeriesDownloadGroupCard : public QWidget {
    Q_OBJECT
public:
    SeriesDownloadGroupCard(const Resource &post, const DownloadGroup &group, QWidget *parent = nullptr);
    FileGroupTile *tile() const { return m_tile; }

private:
    FileGroupTile *m_tile;
};

// One version and quality of a season: resolution, source, average size and count; its episode rows
// exist only while it is open.
class SeriesQualityCard : public QWidget {
    Q_OBJECT
public:
    SeriesQualityCard(const Resource &post, const DownloadFileTypeGroup &version, const DownloadQualityGroup &quality,
                      QWidget *parent = nullptr);
    FileGroupTile *tile() const { return m_tile; }
    QStringList metaTexts() const { return m_meta; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    FileGroupTile *m_tile;
    QColor m_color;
    QStringList m_meta;
    QColor m_fill;
    QColor m_border;
    qreal m_borderWidth = 1;
    qreal m_radius = 0;
};

// One episode's file: "قسمت N" (else the file's title), its size and badges, and the three buttons.
class EpisodeFileRow : public QWidget {
    Q_OBJECT
public:
    EpisodeFileRow(const Resource &post, const Resource &file, QWidget *parent = nullptr);
    QString heading() const { return m_heading; }
    QString downloadLabel() const { return m_downloadLabel; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_heading;
    QString m_downloadLabel;
    QColor m_fill;
    QColor m_border;
};
