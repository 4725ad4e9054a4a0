#pragma once
// The shell's second page: movie or series shortcuts into browse and the genre cards with their
// posters.
#include "core/async.h"
#include "features/browse/genre_posters.h"
#include "shared/screens.h"
#include "shared/icons.h"
#include "shared/state_widgets.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "features/browse/catalogue_tiles.h"
class PullToRefresh;
class QAbstractButton;
class QVariantAnimation;

enum class CategoryContentKind { movies, series };

struct CategoryShortcut {
    QString label;
    AppIcon icon;
    QString type;   // empty: the kind's own type
    QString status;
    bool dubbedOnly = false;
    bool top250Imdb = false;

    // The type browse opens with under `kind`.
    QString initialType(CategoryContentKind kind) const;
};
const QList<CategoryShortcut> &categoryShortcuts(CategoryContentKind kind);

struct CategoriesScreenServices {
    std::function<void(QWidget *context, const BrowseFilters &filters)> openBrowse;   // openBrowse by default
};

// The hero: the title block and the two-segment kind switch, side by side from 720 wide.
class CategoriesHero : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideWidth = 720;
    CategoriesHero(CategoryContentKind kind, std::function<void(CategoryContentKind)> onChanged, QWidget *parent = nullptr);
    bool isStacked() const { return m_stacked; }
    QAbstractButton *segment(CategoryContentKind kind) const;
    QWidget *kindSwitch() const { return m_switch; }
    QWidget *titleBlock() const { return m_titleBlock; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    QWidget *m_titleBlock;
    QWidget *m_switch;
    QList<QAbstractButton *> m_segments;
    bool m_stacked = false;
};

// A genre's card: its poster (or a gradient), the genre and poster titles; grows a little on hover.
class GenrePosterCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kHoverScale = 1.025;
    static constexpr int kHoverMs = 180;
    GenrePosterCard(GenreCardData data, std::function<void()> onTap, QWidget *parent = nullptr);
    const GenreCardData &data() const { return m_data; }
    qreal scale() const { return m_scale; }
    QString imageUrl() const;
    QVariantAnimation *hoverAnimation() const { return m_hover; }
    // Where the grid puts the card at rest.
    void setSlot(const QRect &slot);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void place();
    void animateTo(qreal scale);

    GenreCardData m_data;
    QRect m_slot;
    QWidget *m_panel;
    QVariantAnimation *m_hover;
    qreal m_scale = 1.0;
};

class CategoriesScreen : public QWidget {
    Q_OBJECT
public:
    explicit CategoriesScreen(QWidget *parent = nullptr);
    explicit CategoriesScreen(CategoriesScreenServices services, QWidget *parent = nullptr);

    static int shortcutColumnsFor(int width);
    static int genreColumnsFor(int width);
    static int genreCardHeightFor(int width);

    CategoryContentKind kind() const { return m_kind; }
    void setKind(CategoryContentKind kind);
    // A new cached and live load in one change; completes once the live one settles.
    QCoro::Task<> refresh();

    CategoriesHero *hero() const { return m_hero; }
    CatalogueTileGrid *shortcutGrid() const { return m_shortcuts; }
    // The genre cards' grid once cards are shown, else null.
    CatalogueTileGrid *genreGrid() const { return m_genreGrid; }
    CachedFuturePanel<GenreCards> *genrePanel() const { return m_genrePanel; }
    PullToRefresh *pullToRefresh() const { return m_pull; }

private:
    void fillShortcuts();
    void openShortcut(const CategoryShortcut &shortcut);
    void openGenre(const Resource &genre);
    SharedFuture<GenreCards> startLiveGenres();

    CategoriesScreenServices m_services;
    CategoryContentKind m_kind = CategoryContentKind::movies;
    std::shared_ptr<GenrePosterStore> m_posterStore = std::make_shared<GenrePosterStore>();
    SharedFuture<std::optional<GenreCards>> m_cachedGenres;
    SharedFuture<GenreCards> m_liveGenres;

    CategoriesHero *m_hero = nullptr;
    CatalogueTileGrid *m_shortcuts = nullptr;
    QPointer<CatalogueTileGrid> m_genreGrid;
    CachedFuturePanel<GenreCards> *m_genrePanel = nullptr;
    PullToRefresh *m_pull = nullptr;
};
