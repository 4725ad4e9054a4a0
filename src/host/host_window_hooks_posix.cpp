/*
 * Gives null for the hooks and Qt's application-wide icon.
 */
#include "host_window_hooks.h"

#include <QApplication>

std::unique_ptr<QObject> installHostWindowHooks(QWidget *)
{
    return nullptr;
}

QIcon programIcon()
{
    return QApplication::windowIcon();
}
