#pragma once
// Opens links in the system's default handler. Only http and https links are handed over; the
// answer is false for any other link, and when the system refuses: where a program of the desktop
// opens links, when there is none or it fails. That program gets none of our streams.
#include <QCoroTask>
#include <QUrl>

#include <functional>

namespace UrlLauncher {
bool isExternalWebLink(const QUrl &url);
QCoro::Task<bool> openExternal(QUrl url);

// Tests put their own opener in place of the system's; null restores the system's.
using Opener = std::function<bool(const QUrl &)>;
void setOpenerForTests(Opener opener);
} // namespace UrlLauncher
