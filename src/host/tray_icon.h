#pragma once
// The notification-area icon of the main window, an option this build leaves off: the program icon
// with the tip "Corvane" and a menu to bring the window back or to exit. The system's own record
// sizes, flags and menu placement are Qt's.
#include "notification_channel.h"

#include <QIcon>
#include <QObject>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

class TrayIcon final : public QObject, public BalloonSink {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> open;   // the menu's first item, a click or a select
        std::function<void()> exit;   // the menu's last item
    };

    TrayIcon(Actions actions, QIcon icon);
    ~TrayIcon() override;

    // Whether the icon is (now) in the notification area; false where there is none.
    bool add();
    void remove();
    bool isAdded() const { return m_added; }

    // Nothing while the icon is not added.
    void showBalloon(const QString &title, const QString &body) override;

private:
    Actions m_actions;
    QIcon m_programIcon;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    bool m_added = false;
};
