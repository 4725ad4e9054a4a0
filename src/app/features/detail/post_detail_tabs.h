#pragma once
// The detail page's three tabs (information, download, comments) over the selected tab's body. The
// files and comments requests are made on first need and kept for the page's life; the page keeps
// its scroll offset when a new body changes its height.
#include "core/async.h"
#include "data/api_client.h"
#include "shared/experience_scopes.h"
#include "shared/paint_cache.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

class GlassPanel;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

// How one tab button looks under the experience on the page.
struct TabButtonLook {
    QColor accent;
    int height = 42;
    qreal radius = 15;
    QColor fill;                 // transparent when none
    std::optional<QColor> border;
    std::optional<QColor> glow;
    QColor labelColor;
    bool showIcon = false;       // the Silo and House of the Dragon looks show the tab's icon
    QColor iconColor;
    bool labTile = false;        // Breaking Bad: an element tile before the label
};

class TabButton : public QAbstractButton {
    Q_OBJECT
public:
    TabButton(int index, const QString &label, QWidget *parent);
    int index() const { return m_index; }
    QString label() const { return text(); }
    std::optional<WizardHouse> house() const { return m_house; }
    const TabButtonLook &look() const { return m_look; }
    bool isSelectedTab() const { return m_selected; }
    // Shown at the current width: the Breaking Bad tile, the house's Persian name.
    bool showsLabTile() const;
    bool showsHouseName() const;

    void setState(bool selected, std::optional<WizardHouse> house, const TabButtonLook &look, bool animate);
    // The same state in new colours, as the theme blends.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, m_look.height}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeTile();
    void paintButton(QPainter &painter, const QColor &fill, const QColor &border);

    int m_index;
    bool m_selected = false;
    std::optional<WizardHouse> m_house;
    TabButtonLook m_look;
    TabButtonLook m_from;   // the look an animation starts from
    qreal m_progress = 1;
    QVariantAnimation *m_animation = nullptr;
    QPointer<QWidget> m_tile;
    PaintCache m_paintCache;
};

class PostDetailTabs : public QWidget {
    Q_OBJECT
public:
    // `pageScroll` is the page whose offset is kept across a change of body; it may be null.
    PostDetailTabs(const Resource &post, QScrollArea *pageScroll, QWidget *parent);

    Q_SLOT void setPost(const Resource &post);
    Q_SLOT void selectTab(int index);

    int selectedTab() const { return m_selectedTab; }
    // The tab shown: the house's under an active Harry Potter experience, else the selected one.
    int shownIndex() const;
    QWidget *body() const { return m_body; }
    QList<TabButton *> buttons() const { return m_buttons; }
    GlassPanel *bar() const { return m_bar; }
    std::optional<SharedFuture<Json>> filesFuture() const { return m_filesFuture; }
    std::optional<SharedFuture<ResourceList>> commentsFuture() const { return m_commentsFuture; }

Q_SIGNALS:
    // The body was replaced and the page's offset restored (when there was one to keep).
    void bodySettled();

private:
    void dependenciesChanged();
    void restyle(bool animate);
    void showBody(bool force);
    void updateBodyMinimum();
    QWidget *createBody(int index, QWidget *parent);
    SharedFuture<Json> lazyFilesFuture();
    SharedFuture<ResourceList> lazyCommentsFuture();
    void restoreOffsetAfterFrame(int remembered);

    Resource m_post;
    QPointer<QScrollArea> m_pageScroll;
    int m_selectedTab = 0;
    bool m_harryPotterActive = false;
    std::optional<SharedFuture<Json>> m_filesFuture;
    std::optional<SharedFuture<ResourceList>> m_commentsFuture;

    GlassPanel *m_bar = nullptr;
    QWidget *m_barRow = nullptr;
    QList<TabButton *> m_buttons;
    QList<QPointer<QWidget>> m_vents;
    QWidget *m_bodyHolder = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_houseCard;
    int m_bodyIndex = -1;
    quint64 m_restoreGeneration = 0;
};
