#pragma once
// The two result areas of the search page: titles over the poster grid, and found actors in a grid
// of cards made only near the view. Each shows loading, failure, empty or its list, with pull to
// refresh.
#include "data/api_client.h"
#include "data/resource.h"

#include <QAbstractScrollArea>
#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>

class ElidedLabel;
class PostGrid;
class PullToRefresh;
class QScrollArea;
class QStackedLayout;

enum class SearchResultTab { Posts, Actors };

// What one result area shows, in the order its rules are tried.
enum class ResultsShowing { Prompt, Loading, Failure, Empty, List };

// One found actor: picture, names, title count and a chevron; a tap chooses the actor.
class ActorSearchCard : public QWidget {
    Q_OBJECT
public:
    explicit ActorSearchCard(Resource actor, QWidget *parent = nullptr);
    const Resource &actor() const { return m_actor; }
    QString titleText() const;
    // The lines below the title; null when not shown.
    ElidedLabel *nameLine() const { return m_name; }
    ElidedLabel *countLine() const { return m_count; }

Q_SIGNALS:
    void chosen(const Resource &actor);

private:
    Resource m_actor;
    ElidedLabel *m_title = nullptr;
    ElidedLabel *m_name = nullptr;
    ElidedLabel *m_count = nullptr;
};

// The actors' grid: 4 columns from 1024 pixels of its own width, 3 from 650, 2 from 430, else 1.
class ActorGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kCellHeight = 112;
    static constexpr int kSpacing = 10;
    static constexpr int kPaddingSide = 12;
    static constexpr int kPaddingTop = 8;
    static constexpr int kPaddingBottom = 120;
    static constexpr int kBuiltBeyondView = 600;

    explicit ActorGrid(QWidget *parent = nullptr);
    static int columnsFor(int width);
    int columns() const { return columnsFor(viewport()->width()); }
    void setActors(const ResourceList &actors);
    const ResourceList &actors() const { return m_actors; }
    void setLoadingMore(bool loadingMore);
    QWidget *loadingCell() const { return m_loadingCell; }
    QList<ActorSearchCard *> cards() const;
    QRect cellRect(int index) const;   // in viewport coordinates

Q_SIGNALS:
    void actorChosen(const Resource &actor);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateRange();
    void relayout();

    ResourceList m_actors;
    QHash<int, ActorSearchCard *> m_cards;   // by index, only near the view
    QPointer<QWidget> m_loadingCell;
};

// The states a result area goes through, each page pullable except the loading one.
class SearchResultsArea : public QWidget {
    Q_OBJECT
public:
    ResultsShowing showing() const { return m_showing; }
    PullToRefresh *pullToRefresh() const;
    QWidget *errorPanel() const { return m_errorPanel; }

protected:
    // A prompt page only when `prompt` is given; `list` is taken over.
    SearchResultsArea(std::function<QCoro::Task<>()> onRefresh, const QString &prompt, const QString &empty,
                      QAbstractScrollArea *list, QWidget *parent);
    // The first rule that holds decides: prompt, loading, failure, empty, list.
    void present(bool prompt, bool loading, std::exception_ptr error, bool empty);
    void resizeEvent(QResizeEvent *event) override;

private:
    void show(ResultsShowing showing);

    QStackedLayout *m_stack;
    PullToRefresh *m_promptPull = nullptr;
    QWidget *m_loadingPanel;
    QScrollArea *m_errorScroll;
    PullToRefresh *m_errorPull;
    PullToRefresh *m_emptyPull;
    PullToRefresh *m_listPull;
    QPointer<QWidget> m_errorPanel;
    std::exception_ptr m_shownError;
    ResultsShowing m_showing = ResultsShowing::Loading;
};

// The titles tab.
class SearchPostResults : public SearchResultsArea {
    Q_OBJECT
public:
    SearchPostResults(std::function<QCoro::Task<>()> onRefresh, QWidget *parent = nullptr);
    // `revision` changes whenever `posts` does, so an unchanged list is not handed to the grid again.
    void setState(bool loading, bool loadingMore, std::exception_ptr error, const ResourceList &posts, quint64 revision);
    PostGrid *grid() const { return m_grid; }

private:
    PostGrid *m_grid;
    quint64 m_revision = ~quint64(0);
};

// The actors tab; a blank query shows the prompt over whatever actors are held.
class SearchActorResults : public SearchResultsArea {
    Q_OBJECT
public:
    SearchActorResults(std::function<QCoro::Task<>()> onRefresh, QWidget *parent = nullptr);
    void setState(bool blankQuery, bool loading, bool loadingMore, std::exception_ptr error, const ResourceList &actors,
                  quint64 revision);
    ActorGrid *grid() const { return m_grid; }

Q_SIGNALS:
    void actorChosen(const Resource &actor);

private:
    ActorGrid *m_grid;
    quint64 m_revision = ~quint64(0);
};
