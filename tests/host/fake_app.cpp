// A stand-in for data/app.so: reports what the host handed it and how the window behaves, then
// closes the window. Driven by the environment so one build serves every case of the host test.
#include "corvane_embedding.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

namespace {
QFile *g_report = nullptr;

void report(const QByteArray &line)
{
    g_report->write(line + '\n');
    g_report->flush();
}

QByteArray describe(const QWidget *view)
{
    return QByteArray::number(view->geometry().x()) + ',' + QByteArray::number(view->geometry().y()) + ' ' +
        QByteArray::number(view->width()) + 'x' + QByteArray::number(view->height()) + ' ' +
        (view->isVisible() ? "visible" : "hidden") + ' ' + view->windowTitle().toUtf8();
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
            QTimer::singleShot(50, view, [view] { view->close(); });
        }
        return false;
    }

private:
    bool m_seen = false;
};
} // namespace

extern "C" __attribute__((visibility("default"))) int corvane_app_entry(const CorvaneEmbedding *embedding)
{
    g_report = new QFile(qEnvironmentVariable("FAKE_APP_REPORT"), qApp);
    g_report->open(QIODevice::WriteOnly | QIODevice::Truncate);
    auto *view = static_cast<QWidget *>(embedding->view);
    report("version " + QByteArray::number(embedding->version));
    report("arguments " + QByteArray::number(embedding->argumentCount));
    for (int i = 0; i < embedding->argumentCount; ++i)
        report("argument " + QByteArray(embedding->arguments[i]).toHex());
    report("entry " + describe(view));
    view->installEventFilter(new ShowWatcher(view));
    if (qEnvironmentVariable("FAKE_APP_MODE") == QLatin1String("refuse")) {
        // Content before refusing: a host that went on would now show the window, and be seen doing it.
        new QWidget(view);
        return 1;
    }
    // Content arrives a moment later, as the real application's does after its first awaits.
    QTimer::singleShot(30, view, [view] {
        report("content " + describe(view));
        new QWidget(view);
    });
    return 0;
}
