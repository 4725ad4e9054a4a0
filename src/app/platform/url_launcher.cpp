#include "platform/url_launcher.h"

#include <QDesktopServices>

namespace UrlLauncher {
namespace {
Opener &opener()
{
    static Opener slot;
    return slot;
}
} // namespace

bool isExternalWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
        (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QCoro::Task<bool> openExternal(QUrl url)
{
    if (!isExternalWebLink(url))
        co_return false;
    if (const Opener &replacement = opener())
        co_return replacement(url);
    // Hands the link to the desktop's opener process and returns; nothing waits for the browser.
    co_return QDesktopServices::openUrl(url);
}

void setOpenerForTests(Opener replacement)
{
    opener() = std::move(replacement);
}
} // namespace UrlLauncher
