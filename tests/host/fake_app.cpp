// A stand-in for data/app.so: reports what the host handed it (the plug-in registrations, the entry,
// the messenger's answers) and how the window behaves, then closes the window. Driven by the
// environment so one build serves every case of the host test:
//   FAKE_APP_REPORT  the report file
//   FAKE_APP_MODE    "" (show, then close), "refuse" (the entry refuses), "channels" (calls on the
//                    messenger), "tray" (the tray's channel, close and menu), "hidden" (shown only
//                    when the application asks)
//   FAKE_APP_CLOSE_MS how long the shown window stays before it closes itself (50), for a screenshot
#include "corvane_embedding.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMenu>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#ifdef FAKE_APP_WITH_XCB
#include <xcb/xcb.h>
#endif

#include <functional>

namespace {
QFile *g_report = nullptr;
const CorvaneMessenger *g_messenger = nullptr;

void report(const QByteArray &line)
{
    if (!g_report) {
        g_report = new QFile(qEnvironmentVariable("FAKE_APP_REPORT"), qApp);
        g_report->open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    g_report->write(line + '\n');
    g_report->flush();
}

QByteArray mode()
{
    return qEnvironmentVariable("FAKE_APP_MODE").toUtf8();
}

QByteArray pointer(const void *value)
{
    return QByteArray::number(quintptr(value), 16);
}

QByteArray describe(const QWidget *view)
{
    return QByteArray::number(view->geometry().x()) + ',' + QByteArray::number(view->geometry().y()) + ' ' +
        QByteArray::number(view->width()) + 'x' + QByteArray::number(view->height()) + ' ' +
        (view->isVisible() ? "visible" : "hidden") + ' ' + view->windowTitle().toUtf8();
}

// Where the window system has the window, in its own pixels: only the X server can say.
void reportNativeGeometry(QWidget *view)
{
#ifdef FAKE_APP_WITH_XCB
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11)
        return;
    xcb_connection_t *connection = x11->connection();
    const auto window = xcb_window_t(view->winId());
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry)
        return;
    xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, geometry->root, 0, 0), nullptr);
    if (origin) {
        report("native " + QByteArray::number(origin->dst_x) + ',' + QByteArray::number(origin->dst_y) + ' ' +
               QByteArray::number(geometry->width) + 'x' + QByteArray::number(geometry->height));
        free(origin);
    }
    free(geometry);
#else
    Q_UNUSED(view);
#endif
}

void answered(void *context, const CorvaneMethodResult *result)
{
    auto *label = static_cast<QByteArray *>(context);
    QByteArray line = "call " + *label + " -> ";
    switch (result->status) {
    case CORVANE_METHOD_SUCCESS:
        line += "success " + static_cast<const QVariant *>(result->value)->toString().toUtf8();
        break;
    case CORVANE_METHOD_ERROR:
        line += "error " + QByteArray(result->errorCode) + " / " + QByteArray(result->errorMessage);
        break;
    default:
        line += "not implemented";
        break;
    }
    report(line.trimmed());
    delete label;
}

void call(const char *channel, const char *method, const QVariant &arguments, const QByteArray &label)
{
    g_messenger->invokeMethod(g_messenger->context, channel, method, &arguments, &answered, new QByteArray(label));
}

void callTheNotificationChannel()
{
    const char *channel = "co.corvane/windows_notifications";
    call(channel, "showNotification", QVariantMap{{"body", "x"}}, "body");
    call(channel, "showNotification", QVariantMap{{"title", 5}, {"body", "x"}}, "number-title");
    call(channel, "showNotification", QVariantMap{{"title", "t"}}, "no-body");
    call(channel, "showNotification", QVariantList{"x"}, "list");
    call(channel, "showNotification", QVariantMap{{"body", ""}}, "empty-body");
    call(channel, "hideNotification", QVariantMap{{"body", "x"}}, "other-method");
}

QMenu *trayMenu()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *menu = qobject_cast<QMenu *>(widget); menu && menu->objectName() == QLatin1String("trayMenu"))
            return menu;
    }
    return nullptr;
}

// The tray's close, open and exit, each checked on a later turn of the event loop.
void driveTray(QWidget *view)
{
    view->close();
    QTimer::singleShot(0, view, [view] {
        report("after close " + describe(view));
        QMenu *menu = trayMenu();
        if (!menu) {
            report("no tray menu");
            qApp->exit(3);
            return;
        }
        QByteArrayList items;
        for (QAction *action : menu->actions())
            items << (action->isSeparator() ? QByteArray("-") : action->text().toUtf8());
        report("menu " + items.join(" | "));
        menu->actions().first()->trigger();
        QTimer::singleShot(0, view, [view, menu] {
            report("after open " + describe(view));
            menu->actions().last()->trigger();
        });
    });
}

class ShowWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *view = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && !m_seen) {
            m_seen = true;
            report("shown " + describe(view) + " children=" + QByteArray::number(view->findChildren<QWidget *>().size()));
            if (mode() == "tray") {
                callTheNotificationChannel();
                QTimer::singleShot(0, view, [view] { driveTray(view); });
                return false;
            }
            const int closeAfter = qEnvironmentVariableIsSet("FAKE_APP_CLOSE_MS") ? qEnvironmentVariableIntValue("FAKE_APP_CLOSE_MS") : 50;
            QTimer::singleShot(closeAfter, view, [view] {
                reportNativeGeometry(view);
                view->close();
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

void registered(const CorvanePluginRegistrar *registrar)
{
    auto *view = static_cast<QWidget *>(registrar->view);
    report("register " + QByteArray(registrar->name) + " engine=" + pointer(registrar->engine) +
           " view=" + pointer(view) + " children=" + QByteArray::number(view ? view->findChildren<QWidget *>().size() : -1) +
           " messenger=" + (registrar->messenger ? "yes" : "no"));
}
} // namespace

#define FAKE_APP_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_APP_EXPORT void corvane_register_mdk_video_backend(const CorvanePluginRegistrar *r) { registered(r); }
FAKE_APP_EXPORT void corvane_register_libmpv_carrier(const CorvanePluginRegistrar *r) { registered(r); }
FAKE_APP_EXPORT void corvane_register_mpv_video_output(const CorvanePluginRegistrar *r) { registered(r); }
FAKE_APP_EXPORT void corvane_register_display_geometry(const CorvanePluginRegistrar *r) { registered(r); }
FAKE_APP_EXPORT void corvane_register_url_launcher(const CorvanePluginRegistrar *r) { registered(r); }
FAKE_APP_EXPORT void corvane_register_media_foundation_video_backend(const CorvanePluginRegistrar *r) { registered(r); }
#ifndef FAKE_APP_WITHOUT_WINDOW_CONTROL
FAKE_APP_EXPORT void corvane_register_window_control(const CorvanePluginRegistrar *r) { registered(r); }
#endif

FAKE_APP_EXPORT int corvane_app_entry(const CorvaneEmbedding *embedding)
{
    auto *view = static_cast<QWidget *>(embedding->view);
    g_messenger = embedding->messenger;
    report("version " + QByteArray::number(embedding->version));
    report("arguments " + QByteArray::number(embedding->argumentCount));
    for (int i = 0; i < embedding->argumentCount; ++i)
        report("argument " + QByteArray(embedding->arguments[i]).toHex());
    report("entry " + describe(view) + " view=" + pointer(view));
    view->installEventFilter(new ShowWatcher(view));
    if (mode() == "refuse") {
        // Content before refusing: a host that went on would now show the window, and be seen doing it.
        new QWidget(view);
        return 1;
    }
    // Content arrives a moment later, as the real application's does after its first awaits.
    QTimer::singleShot(30, view, [view] {
        report("content " + describe(view));
        new QWidget(view);
        if (mode() == "channels") {
            callTheNotificationChannel();
            call("co.corvane/nobody", "anything", QVariant(), "nobody");
        }
        if (mode() == "hidden") {
            // Queued after the host's first-frame turn, which the new child has just set off.
            QTimer::singleShot(0, view, [view] {
                report("after first frame " + describe(view));
                view->show();
            });
        }
    });
    return 0;
}
