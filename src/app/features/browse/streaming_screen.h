#pragma once
// The shell's fourth page, new and coming: new and trending titles, titles coming soon, each with
// its own filter, and the weekly airing board.
#include "core/async.h"
#include "data/resource.h"
#include "features/browse/weekly_schedule_board.h"
#include "shared/icons.h"
#include "shared/state_widgets.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "shared/post_grid.h"
class QVariantAnimation;

enum class StreamingFeedTab { trending, weeklyPlan, comingSoon };
enum class StreamingFeedFilter { all, movies, series, newReleases, miniSeries };

struct StreamingChip {
    StreamingFeedFilter filter;
    QString label;
    AppIcon icon;
    std::optional<QStringList> postTypes;
};
// The chips a feed offers, in order; the weekly feed has none.
QList<StreamingChip> streamingChips(StreamingFeedTab tab);
QString streamingChipLabel(StreamingFeedFilter filter);

struct StreamingScreenServices {
    WeeklyClock clock;   // the weekly board's today; the local clock without one
};

// A chip strip that runs against the reading direction: its first chip sits at the left end.
class StreamingFilterBar : public QWidget {
    Q_OBJECT
public:
    StreamingFilterBar(StreamingFeedTab tab, StreamingFeedFilter selected, std::function<void(StreamingFeedFilter)> onSelected,
                       QWidget *parent = nullptr);
    QList<QAbstractButton *> chips() const { return m_chips; }
    QAbstractButton *chip(StreamingFeedFilter filter) const;

private:
    QList<QAbstractButton *> m_chips;
};

class StreamingTabButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 180;
    // `wasSelected` is the look it turns from, over kAnimationMs.
    StreamingTabButton(const QString &label, bool selected, bool wasSelected, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {120, 42}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
    qreal m_look;
    QVariantAnimation *m_animation;
};

class StreamingScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGridPageSize = 36;

    explicit StreamingScreen(QWidget *parent = nullptr);
    explicit StreamingScreen(StreamingScreenServices services, QWidget *parent = nullptr);

    // The grid's columns for a window `windowWidth` wide.
    static int gridCount(int windowWidth);

    StreamingFeedTab tab() const { return m_tab; }
    StreamingFeedFilter trendingFilter() const { return m_trendingFilter; }
    StreamingFeedFilter comingSoonFilter() const { return m_comingSoonFilter; }
    // Another tab reloads; the shown tab does nothing.
    void setTab(StreamingFeedTab tab);
    // Always reloads, the shown filter too.
    void setFilter(StreamingFeedFilter filter);
    QCoro::Task<> refresh();

    CachedFuturePanel<QList<Resource>> *panel() const { return m_panel; }
    // What the feed shows now: the grid, or the board on the weekly tab (null when not shown).
    PostGrid *grid() const { return m_grid; }
    WeeklyScheduleBoard *board() const { return m_board; }
    StreamingFilterBar *filterBar() const { return m_filterBar; }
    QList<StreamingTabButton *> tabButtons() const { return m_tabButtons; }
    QWidget *intro() const { return m_intro; }

Q_SIGNALS:
    // After the feed's view was built again.
    void presented();

private:
    QCoro::Task<QList<Resource>> load() const;
    QCoro::Task<std::optional<QList<Resource>>> loadCached() const;
    void queueLoad();
    void rebuild();
    QWidget *buildFeed(QWidget *parent, const QList<Resource> &posts);
    void fillFeed(QWidget *view, const QList<Resource> &posts);
    QWidget *buildHeader();
    StreamingFeedFilter currentFilter() const;

    StreamingScreenServices m_services;
    StreamingFeedTab m_tab = StreamingFeedTab::trending;
    StreamingFeedTab m_shownTab = StreamingFeedTab::trending;
    StreamingFeedFilter m_trendingFilter = StreamingFeedFilter::newReleases;
    StreamingFeedFilter m_comingSoonFilter = StreamingFeedFilter::all;
    SharedFuture<std::optional<QList<Resource>>> m_cachedFuture;
    SharedFuture<QList<Resource>> m_future;

    CachedFuturePanel<QList<Resource>> *m_panel = nullptr;
    QPointer<QWidget> m_feedView;   // the panel's content: holds the feed
    QList<Resource> m_shownPosts;
    QPointer<PostGrid> m_grid;
    QPointer<WeeklyScheduleBoard> m_board;
    QPointer<StreamingFilterBar> m_filterBar;
    QPointer<QWidget> m_intro;
    QList<StreamingTabButton *> m_tabButtons;
};
