/*
 * Turns an icon value into a tinted picture. The icon's table row gives its file and whether it
 * mirrors; the file's bytes become a parsed SVG renderer, and each combination of size, colour,
 * direction and ratio becomes a cached pixmap. These stages share one IconStore that belongs to
 * the GUI thread, and preloadIcons() hands it bytes read on a worker. paintIcon() on another
 * thread goes round the store and reads, parses and draws for itself.
 */
#include "shared/icons.h"

#include "core/app_logger.h"
#include "platform/known_folders.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <QThread>
#include <QtConcurrent>

#include <cmath>
#include <memory>

namespace {

enum class IconStyle { Filled, Outlined, Rounded, RoundedOutlined };
enum class IconTurn { Fixed, Mirrored };

struct Symbol {
    const char *name;
    IconStyle style;
    IconTurn turn;
};

// Expanded from the same list as AppIcon and kAppIcons, so an enumerator's value is the index of
// its row. The style and turn columns must name enumerators of the two enums above.
constexpr Symbol kSymbols[] = {
#define APP_ICON_SYMBOL(id, name, style, turn) {name, IconStyle::style, IconTurn::turn},
    APP_ICONS(APP_ICON_SYMBOL)
#undef APP_ICON_SYMBOL
};
static_assert(std::size(kSymbols) == std::size(kAppIcons));

const Symbol &symbolOf(AppIcon icon)
{
    return kSymbols[int(icon)];
}

// The folder carries the corner style and the suffix the fill: "search" gives
// "outlined/search-fill.svg" when Filled and "rounded/search.svg" when RoundedOutlined.
QString fileNameOf(const Symbol &symbol)
{
    const QString name = QString::fromLatin1(symbol.name);
    switch (symbol.style) {
    case IconStyle::Filled: return QStringLiteral("outlined/") + name + QStringLiteral("-fill.svg");
    case IconStyle::Outlined: return QStringLiteral("outlined/") + name + QStringLiteral(".svg");
    case IconStyle::Rounded: return QStringLiteral("rounded/") + name + QStringLiteral("-fill.svg");
    case IconStyle::RoundedOutlined: return QStringLiteral("rounded/") + name + QStringLiteral(".svg");
    }
    return {};
}

// A file that cannot be opened gives the same empty bytes as an empty one; the renderer made from
// them is invalid and draws nothing.
QByteArray readIconFile(AppIcon icon)
{
    QFile file(QDir(iconFolder()).filePath(iconFileName(icon)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parsed drawings and the pictures made from them, on the GUI thread.
struct IconStore {
    // The ratio belongs to the key although it does not change the pixels: 48 pixels at ratio 2
    // measure 24 logical pixels, at ratio 1 they measure 48.
    struct PictureKey {
        AppIcon icon;
        int pixels;
        QRgb color;
        bool mirrored;
        qreal ratio;
        bool operator==(const PictureKey &) const = default;
    };

    // Bytes waiting to be parsed; renderer() takes an entry out when it makes the icon's renderer.
    QHash<int, QByteArray> files;
    QHash<int, std::shared_ptr<QSvgRenderer>> renderers;
    QHash<PictureKey, QPixmap> pictures;
    bool preloadStarted = false;

    QSvgRenderer *renderer(AppIcon icon)
    {
        if (auto found = renderers.constFind(int(icon)); found != renderers.constEnd())
            return found->get();
        // Read here only when the preload has not brought the file yet (tests, or a very early paint).
        QByteArray bytes = files.take(int(icon));
        if (bytes.isEmpty())
            bytes = readIconFile(icon);
        auto renderer = std::make_shared<QSvgRenderer>(bytes);
        if (!renderer->isValid())
            appLogger().warning(QStringLiteral("icon not found"),
                                Json{{"icon", iconFileName(icon).toStdString()}, {"folder", iconFolder().toStdString()}});
        // An invalid renderer is kept too, so a missing file is read and logged once and not on
        // every paint.
        renderers.insert(int(icon), renderer);
        return renderer.get();
    }
};

// Covers the same fields as the key's comparison, so equal keys hash alike.
size_t qHash(const IconStore::PictureKey &key, size_t seed = 0)
{
    return qHashMulti(seed, int(key.icon), key.pixels, key.color, key.mirrored, key.ratio);
}

// Made on first use and never destroyed, so no picture is freed after the application is gone.
IconStore &store()
{
    static IconStore *instance = new IconStore;
    return *instance;
}

bool onGuiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Gives a square of `pixels` device pixels, fully transparent when the drawing is invalid, so
// callers need no case for a missing icon.
QImage render(QSvgRenderer &renderer, int pixels, const QColor &color, bool mirrored)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!renderer.isValid())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // The drawings are black; keep their coverage and take the caller's colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // Under SourceIn the fill lands only where the drawing has coverage, in proportion to it, so
    // smooth edges stay smooth.
    painter.fillRect(image.rect(), color);
    painter.end();
    return mirrored ? image.mirrored(true, false) : image;
}

bool mirrors(AppIcon icon, bool rightToLeft)
{
    return rightToLeft && iconFollowsReadingDirection(icon);
}

// `pixels` is already the device size; `ratio` is only stamped on the result. paintIcon() leaves
// it at 1 because it draws into an explicit target rectangle.
QPixmap picture(AppIcon icon, int pixels, const QColor &color, bool mirrored, qreal ratio = 1.0)
{
    IconStore &icons = store();
    const IconStore::PictureKey key{icon, pixels, color.rgba(), mirrored, ratio};
    if (auto found = icons.pictures.constFind(key); found != icons.pictures.constEnd())
        return *found;
    // Sizes and colours in use are few; a bound keeps an animated colour from growing the cache.
    if (icons.pictures.size() >= 2048)
        icons.pictures.clear();
    QPixmap made = QPixmap::fromImage(render(*icons.renderer(icon), pixels, color, mirrored));
    made.setDevicePixelRatio(ratio);
    icons.pictures.insert(key, made);
    return made;
}

} // namespace

QString iconFolder()
{
    return QDir(KnownFolders::libraryFolder()).filePath(QStringLiteral("assets/icons"));
}

QString iconFileName(AppIcon icon)
{
    return fileNameOf(symbolOf(icon));
}

bool iconFollowsReadingDirection(AppIcon icon)
{
    return symbolOf(icon).turn == IconTurn::Mirrored;
}

QPixmap iconPixmap(AppIcon icon, int size, const QColor &color, qreal ratio, bool rightToLeft)
{
    // A size of 24 at ratio 1.5 makes 36 pixels that still measure 24 logical ones. At least one
    // pixel is kept, as an image of no size cannot be painted on.
    return picture(icon, std::max(1, qRound(size * ratio)), color, mirrors(icon, rightToLeft), ratio);
}

void paintIcon(QPainter &painter, AppIcon icon, const QRectF &box, const QColor &color, bool rightToLeft)
{
    const qreal side = std::min(box.width(), box.height());
    if (side <= 0)
        return;
    // A box of 40 by 24 gives a side of 24, set in 8 from the left and right.
    const QRectF target(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // The device transform holds the screen's pixel ratio and any scale of the caller's.
    const QTransform device = painter.deviceTransform();
    // The lengths of the transformed unit vectors, so a rotation does not shrink the picture:
    // turned by 90 degrees at ratio 2, m11 is 0 but m12 is 2 in size, and the result is 2. Under
    // an uneven scale the larger axis decides.
    const qreal scale = std::max(std::hypot(device.m11(), device.m12()), std::hypot(device.m21(), device.m22()));
    const int pixels = std::max(1, qRound(side * scale));
    const bool mirrored = mirrors(icon, rightToLeft);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Pixmaps and the store, which has no lock, are used on the GUI thread alone; elsewhere a
    // QImage and a renderer of the call's own take their place, at the cost of reading the file
    // each time.
    if (onGuiThread()) {
        const QPixmap drawn = picture(icon, pixels, color, mirrored);
        painter.drawPixmap(target, drawn, QRectF(drawn.rect()));
    } else {
        QSvgRenderer renderer(readIconFile(icon));
        const QImage drawn = render(renderer, pixels, color, mirrored);
        painter.drawImage(target, drawn, QRectF(drawn.rect()));
    }
    painter.restore();
}

// Holds the icon at ratios 1 and 2, so size 24 gives pictures of 24 and 48 pixels for QIcon to
// choose from.
QIcon makeIcon(AppIcon icon, const QColor &color, int size, bool rightToLeft)
{
    QIcon result;
    for (qreal ratio : {1.0, 2.0})
        result.addPixmap(iconPixmap(icon, size, color, ratio, rightToLeft));
    return result;
}

void preloadIcons()
{
    IconStore &icons = store();
    if (icons.preloadStarted)
        return;
    icons.preloadStarted = true;
    using Files = QHash<int, QByteArray>;
    auto *watcher = new QFutureWatcher<Files>(QCoreApplication::instance());
    // Connected before the future is set, so a quick finish is not missed. The handler runs on the
    // watcher's thread, which is why it may write to the store without a lock.
    QObject::connect(watcher, &QFutureWatcher<Files>::finished, watcher, [watcher] {
        IconStore &icons = store();
        const Files files = watcher->result();
        for (auto it = files.begin(); it != files.end(); ++it) {
            // An icon painted meanwhile has its renderer already, and bytes stored for it would
            // never be taken out again.
            if (!icons.renderers.contains(it.key()))
                icons.files.insert(it.key(), it.value());
        }
        watcher->deleteLater();
    });
    // The worker fills a hash of its own and does not touch the store.
    watcher->setFuture(QtConcurrent::run([] {
        Files files;
        for (AppIcon icon : kAppIcons)
            files.insert(int(icon), readIconFile(icon));
        return files;
    }));
}

IconView::IconView(AppIcon icon, int size, const QColor &color, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_color(color)
{
    setFixedSize(size, size);
    // Clicks and hovering go to the widget beneath, so an icon on a button does not block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void IconView::setIcon(AppIcon icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The direction is read at each paint, so the icon follows a later change of layout direction.
    paintIcon(painter, m_icon, QRectF(rect()), m_color, layoutDirection() == Qt::RightToLeft);
}
