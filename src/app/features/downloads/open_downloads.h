#pragma once
// What the rest of the application makes of the downloads feature: its page and the floating
// activity button of the main window.
class QWidget;

QWidget *createDownloadsScreen(bool showBackButton, QWidget *parent);
// A round button in `overlay` (a full-window layer above every route) while files download.
QWidget *createDownloadActivityButton(QWidget *overlay);
