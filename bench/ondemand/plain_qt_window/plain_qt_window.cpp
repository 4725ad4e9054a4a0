// The start-up benchmark's peer: a plain Qt program that shows one 1280 by 720 widget. It appends
// "peer-first-frame <milliseconds since the epoch>" to the file it is given once its first paint has
// run, and quits.
#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace {
class PlainWindow : public QWidget {
public:
    explicit PlainWindow(QString trace) : m_trace(std::move(trace)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(0xFF0F172A));
        if (m_painted)
            return;
        m_painted = true;
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        QFile file(m_trace);
        if (file.open(QIODevice::Append))
            file.write("peer-first-frame " + QByteArray::number(qint64(now.count())) + '\n');
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    QString m_trace;
    bool m_painted = false;
};
} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    PlainWindow window(QString::fromLocal8Bit(argv[1]));
    window.resize(1280, 720);
    window.move(10, 10);
    window.show();
    return application.exec();
}
