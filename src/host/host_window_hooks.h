#pragma once
// What the window needs of the system beyond the toolkit. On Windows the window's messages pass a
// filter that re-applies the title-bar theme when the colourisation changes and re-reads the system
// fonts when they change; elsewhere there is nothing to do.
#include <QIcon>
#include <QObject>

#include <memory>

class QWidget;

// Lives as long as the window does.
std::unique_ptr<QObject> installHostWindowHooks(QWidget *window);

// The program's icon (icon group 101 of the program on Windows).
QIcon programIcon();
