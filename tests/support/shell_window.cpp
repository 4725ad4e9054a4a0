/*
 * Puts a navigator into a window of its own, pushes the shell onto it and waits until the shell is
 * visible.
 */
#include "shell_window.h"

#include "core/async.h"
#include "shared/navigation.h"
#include "shell/shell.h"
#include "wait.h"

namespace testsupport {

ShellWindow showShellWindow(QSize size)
{
    ShellWindow shown;
    shown.window = std::make_unique<QWidget>();
    shown.window->resize(size);
    shown.navigator = new Navigator(shown.window.get());
    shown.navigator->resize(size);
    QPointer<ShellScreen> *shell = &shown.shell;
    spawn(shown.navigator->push(fastRoute([shell](Navigator *parent) {
        *shell = new ShellScreen(parent);
        return shell->data();
    })));
    shown.window->show();
    // A shell that was created but did not become visible in time is also answered as null.
    if (!waitUntil([&] { return shown.shell && shown.shell->isVisible(); }))
        shown.shell = nullptr;
    return shown;
}

QString widgetPath(const QWidget *widget)
{
    QStringList names;
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        // Unnamed widgets are skipped: "main", an unnamed one, then "ok" gives "main/ok".
        if (!w->objectName().isEmpty())
            names.prepend(w->objectName());
    }
    return names.join(QLatin1Char('/'));
}

} // namespace testsupport
