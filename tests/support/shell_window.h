#pragma once
// The shell as the application shows it: the first page of a navigator that fills a window.
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <memory>

class Navigator;
class ShellScreen;

namespace testsupport {

struct ShellWindow {
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    QPointer<ShellScreen> shell;   // null when the shell did not come up
};

// Shown at `size`, once the shell is on show.
ShellWindow showShellWindow(QSize size);

// The object names from the window down to `widget`, joined by "/".
QString widgetPath(const QWidget *widget);

} // namespace testsupport
