#pragma once
// The main screen once start-up is over: the sidebar and one of four top-level pages, each built on
// its first visit and kept alive afterwards, plus the shell's keyboard shortcuts.
#include <QKeyEvent>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <array>

class DesktopSidebar;
class QStackedLayout;

class ShellScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageCount = 4;

    explicit ShellScreen(QWidget *parent = nullptr);
    ~ShellScreen() override;

    int currentIndex() const { return m_currentIndex; }
    bool isPageBuilt(int index) const;
    QWidget *page(int index) const;   // null until built
    DesktopSidebar *sidebar() const { return m_sidebar; }

    // The only way the page on show changes; the sidebar and the shortcuts call it.
    void selectPage(int index);

Q_SIGNALS:
    void currentIndexChanged(int index);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildPage(int index);
    bool handleShortcut(QKeyEvent *event);

    int m_currentIndex = 0;
    QSet<int> m_visited{0};
    std::array<QPointer<QWidget>, kPageCount> m_pages{};
    std::array<QWidget *, kPageCount> m_slots{};
    QStackedLayout *m_stack;
    DesktopSidebar *m_sidebar;
};
