#include "host_window_hooks.h"

#include "host_platform.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QWidget>

#include <windows.h>

namespace {

// Qt 6.4 has no public call that reloads the system fonts: the general font is read again and every
// widget re-polished, which is what the user sees of a font change.
void reloadSystemFonts()
{
    QApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    for (QWidget *widget : QApplication::allWidgets())
        widget->style()->polish(widget);
}

class HostMessageFilter final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit HostMessageFilter(QWidget *window) : m_window(window)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
        // The theme goes on each native window the toolkit makes for the view, before it shows.
        window->installEventFilter(this);
        applyTheme();
    }
    ~HostMessageFilter() override
    {
        if (auto *application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG" || !m_window)
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->hwnd != reinterpret_cast<HWND>(m_window->internalWinId()))
            return false;
        switch (hostplatform::classifyWindowMessage(msg->message, msg->wParam, msg->lParam)) {
        case hostplatform::HostMessage::ColourisationChanged:
            applyTheme();
            break;
        case hostplatform::HostMessage::FontsChanged:
            reloadSystemFonts();
            break;
        case hostplatform::HostMessage::Other:
            break;
        }
        // The toolkit handles every message as well.
        return false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::WinIdChange)
            applyTheme();
        return false;
    }

private:
    void applyTheme()
    {
        if (m_window)
            hostplatform::applyTitleBarTheme(reinterpret_cast<void *>(m_window->winId()));
    }

    QPointer<QWidget> m_window;
};

} // namespace

std::unique_ptr<QObject> installHostWindowHooks(QWidget *window)
{
    return std::make_unique<HostMessageFilter>(window);
}

QIcon programIcon()
{
    HICON icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    if (!icon)
        return QApplication::windowIcon();
    return QIcon(QPixmap::fromImage(QImage::fromHICON(icon)));
}
