/*
 * Puts an icon with a two-item menu in the notification area and sends balloons through it. The
 * first add builds menu and icon, and later ones reuse them. m_added records whether the icon came
 * up, and remove and showBalloon do nothing without it.
 */
#include "tray_icon.h"

#include <QMenu>
#include <QSystemTrayIcon>

TrayIcon::TrayIcon(Actions actions, QIcon icon) : m_actions(std::move(actions)), m_programIcon(std::move(icon))
{
}

TrayIcon::~TrayIcon()
{
    remove();
}

bool TrayIcon::add()
{
    if (m_added)
        return true;
    if (!m_icon) {
        m_menu = std::make_unique<QMenu>();
        m_menu->setObjectName(QStringLiteral("trayMenu"));
        QObject::connect(m_menu->addAction(QStringLiteral("باز کردن Corvane")), &QAction::triggered, this,
                         [this] { m_actions.open(); });
        m_menu->addSeparator();
        QObject::connect(m_menu->addAction(QStringLiteral("خروج")), &QAction::triggered, this,
                         [this] { m_actions.exit(); });
        m_icon = std::make_unique<QSystemTrayIcon>(m_programIcon);
        m_icon->setToolTip(QStringLiteral("Corvane"));
        // Qt does not take ownership of the menu; m_icon is declared after m_menu and so is
        // destroyed before it.
        m_icon->setContextMenu(m_menu.get());
        QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                m_actions.open();
        });
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    m_icon->show();
    // Read back rather than assumed, so an icon that did not come up keeps showBalloon silent.
    m_added = m_icon->isVisible();
    return m_added;
}

void TrayIcon::remove()
{
    if (!m_added)
        return;
    // m_icon cannot be null here, since m_added turns true only after it is built.
    m_icon->hide();
    m_added = false;
}

void TrayIcon::showBalloon(const QString &title, const QString &body)
{
    if (!m_added || body.isEmpty())
        return;
    m_icon->showMessage(title, body, QSystemTrayIcon::Information);
}
