#pragma once
// The shell's sidebar: brand header, the four destinations, a collapse button and a status card. It
// collapses to an icon rail below a window width of 1000 pixels or at the user's request, and works
// from the keyboard (arrows between destinations, Enter or Space to open one).
#include "shell/sidebar_icons.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QScrollArea;
class QVariantAnimation;
class WindowWidthWatcher;

struct SidebarDestination {
    QString label;
    IconsaxNavType type;
};
// Index = shell page index.
const std::array<SidebarDestination, 4> &sidebarDestinations();

class SidebarNavigationItem : public QAbstractButton {
    Q_OBJECT
public:
    SidebarNavigationItem(const SidebarDestination &destination, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }
    void setExpanded(bool expanded);
    bool isHovered() const { return m_hovered; }
    bool showsFocus() const { return m_focused; }
    bool isHighlighted() const { return isSelected() || m_hovered || m_focused; }
    // The label is shown only when expanded and the content is at least 112 px wide.
    bool showsLabel() const;
    double hoverShift() const;   // px towards the pages

    std::function<void(int delta)> onMove;
    std::function<void()> onActivate;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void nextCheckState() override {}

private:
    void restyle();

    SidebarDestination m_destination;
    IconsaxNavIcon *m_icon;
    bool m_expanded = true;
    bool m_hovered = false;
    bool m_focused = false;
    QVariantAnimation *m_look;    // 0 plain .. 1 highlighted
    QVariantAnimation *m_shift;   // 0 in place .. 1 slid
};

class DesktopSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kExpandedWidth = 208;
    static constexpr int kCollapsedWidth = 88;
    static constexpr int kCollapseBreakpoint = 1000;

    DesktopSidebar(int currentIndex, std::function<void(int)> onSelect, QWidget *parent = nullptr);

    void setCurrentIndex(int index);
    int currentIndex() const { return m_currentIndex; }

    bool canCollapse() const;
    bool isExpanded() const;
    std::optional<bool> expandedPreference() const { return m_expandedPreference; }
    // The width the panel is heading for (the animation may still be on its way).
    int targetWidth() const { return isExpanded() ? kExpandedWidth : kCollapsedWidth; }

    SidebarNavigationItem *item(int index) const { return m_items[size_t(index)]; }
    QAbstractButton *brandHeader() const { return m_brand; }
    QAbstractButton *collapseButton() const { return m_collapse; }
    QWidget *statusCard() const { return m_status; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void toggleExpanded();
    void rebuildMode(bool animate);
    void focusItem(int index);

    int m_currentIndex;
    std::function<void(int)> m_onSelect;
    std::optional<bool> m_expandedPreference;
    bool m_shownExpanded = true;
    std::array<SidebarNavigationItem *, 4> m_items{};
    QAbstractButton *m_brand;
    QScrollArea *m_group;
    QAbstractButton *m_collapse;
    QWidget *m_status;
    QVariantAnimation *m_width;
    WindowWidthWatcher *m_watcher;
    QPointer<QWidget> m_measuredWindow;
};
