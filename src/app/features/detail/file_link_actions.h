#pragma once
// What the download tab does with one file or one quality group: queue a download (asking first
// when the link is already queued), share the link, copy a group's links. Each reports its outcome
// in a snack bar of the calling page and touches nothing once that page has gone.
#include "data/resource.h"

#include <QAbstractButton>
#include <QCoroTask>

#include <functional>

// `label` is the item's second line; `postTitle` its title. Never fails towards the caller.
QCoro::Task<> startDownloadFromFileLink(QWidget *context, QString url, qint64 fileId, QString label, QString postTitle);
// True when an item was queued; false when the user declined or the page went away. Failures other
// than the duplicate link reach the caller.
QCoro::Task<bool> queueDownloadWithDuplicatePermission(QWidget *context, qint64 fileId, QString label,
                                                       QString subtitleUrl, QString postTitle, QString url);
QCoro::Task<> shareFileLink(QWidget *context, Resource file, Resource post);
QCoro::Task<> copyQualityGroupLinks(QWidget *context, QList<Resource> files);

// The share title of a file: post title • quality • "قسمت N", blanks left out.
QString fileShareTitle(const Resource &file, const Resource &post);

enum class FileLinkAction { Download, Play, Share };

// The square button of a file row, in the colours of the page's look.
class EpisodeActionButton : public QAbstractButton {
    Q_OBJECT
public:
    EpisodeActionButton(FileLinkAction action, std::function<void()> onPressed, QWidget *parent = nullptr);
    FileLinkAction action() const { return m_action; }
    QSize sizeHint() const override { return {46, 46}; }

    struct Look {
        QColor icon;
        QColor fill;
        QColor border;
        qreal borderWidth;
        qreal radius;
    };
    Look look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    FileLinkAction m_action;
    Look m_look;
};

// The three buttons of a file row, download, play and share, 7 pixels apart. `url` is the link the
// row worked out; the play button hands it to the player as the direct link.
QWidget *fileActionRow(const Resource &file, const Resource &post, const QString &url, const QString &downloadLabel,
                       QWidget *parent);
