#pragma once
// The search page's layout: a frosted search bar, the two result tabs, the actor pill and the
// results of the chosen tab. It holds no search state: the browse screen hands it what to show
// and listens to its signals.
#include "features/browse/search_results.h"
#include "shared/icons.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QLineEdit>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class IconButton;
class QVariantAnimation;
class SearchOverlayField;

// The filters button: a settings icon with the active filter count as a badge above 0.
class SearchFiltersButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SearchFiltersButton(QWidget *parent = nullptr);
    void setCount(int count);
    int count() const { return m_count; }
    // The badge's text, empty when there is none.
    QString badgeText() const;
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count = 0;
};

// The text field of the search bar: Enter and keypad Enter search and go no further.
class SearchQueryEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchQueryEdit(QWidget *parent = nullptr);

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// One result tab: icon and bold label, filled with the accent gradient while selected.
class SearchResultTabButton : public QAbstractButton {
    Q_OBJECT
public:
    SearchResultTabButton(AppIcon icon, const QString &label, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIcon m_icon;
    QVariantAnimation *m_fill;
    bool m_selected = false;
};

// The removable chip "آثار <name>".
class ActorFilterPill : public QWidget {
    Q_OBJECT
public:
    explicit ActorFilterPill(QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QString text() const;
    QAbstractButton *deleteButton() const;

Q_SIGNALS:
    void deleteRequested();

private:
    class ElidedLabel *m_text;
    IconButton *m_delete;
};

// What the page shows, all of it from the browse state.
struct SearchOverlayState {
    int activeFilterCount = 0;
    bool loading = true;
    bool loadingMore = false;
    std::exception_ptr error;
    ResourceList posts;
    quint64 postsRevision = 0;
    ResourceList actors;
    quint64 actorsRevision = 0;
    bool actorLoading = false;
    bool actorLoadingMore = false;
    std::exception_ptr actorError;
    SearchResultTab tab = SearchResultTab::Posts;
    std::optional<QString> actorLabel;
};

class SearchOverlayScaffold : public QWidget {
    Q_OBJECT
public:
    // `onRefresh` runs on a pull of either tab; the indicator stays until it completes.
    SearchOverlayScaffold(std::function<QCoro::Task<>()> onRefresh, QWidget *parent = nullptr);

    void setState(const SearchOverlayState &state);

    SearchQueryEdit *queryField() const { return m_query; }
    SearchFiltersButton *filtersButton() const { return m_filters; }
    QAbstractButton *backButton() const;
    QAbstractButton *clearButton() const;
    QAbstractButton *searchButton() const;
    SearchResultTabButton *tabButton(SearchResultTab tab) const;
    ActorFilterPill *actorPill() const { return m_pill; }
    SearchPostResults *postResults() const { return m_posts; }
    SearchActorResults *actorResults() const { return m_actors; }

Q_SIGNALS:
    void textEdited(const QString &text);
    void submitted();
    void clearRequested();
    void backRequested();
    void filtersRequested();
    void tabRequested(SearchResultTab tab);
    void actorChosen(const Resource &actor);
    void actorFilterCleared();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildSearchBar();
    QWidget *buildTabs();

    SearchQueryEdit *m_query = nullptr;
    SearchFiltersButton *m_filters = nullptr;
    IconButton *m_back = nullptr;
    IconButton *m_clear = nullptr;
    IconButton *m_search = nullptr;
    SearchResultTabButton *m_postsTab = nullptr;
    SearchResultTabButton *m_actorsTab = nullptr;
    ActorFilterPill *m_pill = nullptr;
    class QStackedLayout *m_results = nullptr;
    SearchPostResults *m_posts = nullptr;
    SearchActorResults *m_actors = nullptr;
    bool m_focusedOnce = false;
};
