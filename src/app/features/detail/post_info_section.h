/*
 * Declares the cards, the rail that holds them and the section that stacks story and rail. Data
 * flows one way, from the post into the section and on to the cards, while clicks come back
 * through the callback given to CastRail. The getters expose what was built.
 */
#pragma once
// The information tab's body: the story in a frosted panel and the cast as a rail of people.
#include "features/detail/post_detail_quick_meta.h"
#include "shared/paint_cache.h"

#include <QAbstractButton>
#include <QPointer>
#include <QScrollArea>

#include <functional>

class AppNetworkImage;
class QVBoxLayout;

class CastCard : public QAbstractButton {
    Q_OBJECT
public:
    CastCard(const Resource &person, bool series, QWidget *parent);
    const Resource &person() const { return m_person; }
    // What the lines under the picture show; empty when left out.
    QString name() const { return m_name; }
    QString role() const { return m_role; }
    QString episodes() const { return m_episodes; }
    // Tells whether the person came without a picture address; a picture that is still loading
    // does not count.
    bool showsOutlineIcon() const { return !m_image; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Resource m_person;
    QString m_name;
    QString m_role;
    QString m_episodes;
    AppNetworkImage *m_image = nullptr;
    PaintCache m_paintCache;
};

class CastRail : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kMaxPeople = 16;
    // `people` is never empty.
    CastRail(const QList<Resource> &people, bool series, std::function<void(const Resource &)> onTap, QWidget *parent);
    QList<CastCard *> cards() const { return m_cards; }

protected:
    bool focusNextPrevChild(bool next) override;

private:
    QList<CastCard *> m_cards;
};

class PostInfoSection : public QWidget {
    Q_OBJECT
public:
    PostInfoSection(const Resource &post, QWidget *parent, DetailBrowseOpener openBrowse = defaultDetailBrowseOpener());
    QString story() const { return m_story; }
    CastRail *castRail() const { return m_rail; }

private:
    void syncStoryPlate();

    QString m_story;
    // Null when the post lists no cast.
    CastRail *m_rail = nullptr;
    // The layout inside the story panel, null without a story; syncStoryPlate() inserts and
    // removes the plate at its top.
    QVBoxLayout *m_storyStack = nullptr;
    // A QPointer because the plate belongs to the panel's inner widget and can be deleted with it.
    QPointer<QWidget> m_storyPlate;
};
