// Paints the pictures that the special experiences load by name: backgrounds, props and the
// Harry Potter sprite sheet, in the folder of each theme under the given assets folder. Every
// picture comes from a fixed seed, so a second run writes the same files.
//   asset-generator ASSETS_FOLDER [PATH_PREFIX]   (only the pictures whose path starts so)
#include "picture_kit.h"
#include "scene_kit.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <functional>

namespace {

using Painter = std::function<void(QPainter &, const QRectF &)>;

struct Asset {
    // Relative to the assets folder. It is also the text that PATH_PREFIX is compared with, and
    // its ending chooses the file format.
    const char *path;
    QSize size;
    Painter paint;
};

const Asset kAssets[] = {
    {"interstellar/gargantua.png", {1600, 900}, Pictures::gargantua},
    {"interstellar/endurance-ring.png", {256, 256}, Pictures::enduranceRing},
    {"interstellar/mission-robot.png", {208, 420}, Pictures::missionRobot},
    {"harry_potter/gryffindor-overlay.png", {1280, 448}, [](QPainter &p, const QRectF &b) { Pictures::houseOverlay(p, b, Pictures::House::Gryffindor); }},
    {"harry_potter/hufflepuff-overlay.png", {1280, 448}, [](QPainter &p, const QRectF &b) { Pictures::houseOverlay(p, b, Pictures::House::Hufflepuff); }},
    {"harry_potter/slytherin-overlay.png", {1280, 448}, [](QPainter &p, const QRectF &b) { Pictures::houseOverlay(p, b, Pictures::House::Slytherin); }},
    {"harry_potter/realistic-sprite-atlas.png", {768, 768}, Pictures::spriteAtlas},
    {"house_of_the_dragon/dragon-egg.png", {300, 360}, Pictures::dragonEgg},
    {"money_heist/vault-chamber.png", {1280, 720}, Pictures::vaultChamber},
    {"money_heist/velmo-mask.png", {320, 400}, Pictures::heistMask},
};

} // namespace

// Exit codes: 2 for a wrong number of arguments, 1 when some picture could not be written, 0
// otherwise.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: asset-generator ASSETS_FOLDER [PATH_PREFIX]\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    // Without a second argument this is empty, and since any path starts with an empty string, the
    // whole set is written.
    const QString only = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    int failures = 0;
    // A failed save is reported and counted but does not stop the run, so the remaining pictures
    // are still written.
    const auto write = [&](const char *name, const QImage &image) {
        const QString path = root.filePath(QLatin1String(name));
        // QImage::save does not create folders, so the theme's folder has to exist first.
        QDir().mkpath(QFileInfo(path).path());
        // A null format makes Qt choose by the file's ending. Quality 82 applies to .jpg, and -1
        // means the format's default.
        if (!image.save(path, nullptr, path.endsWith(QLatin1String(".jpg")) ? 82 : -1)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        }
    };
    for (const Asset &asset : kAssets) {
        if (!QLatin1String(asset.path).startsWith(only))
            continue;
        const bool jpeg = QLatin1String(asset.path).endsWith(QLatin1String(".jpg"));
        // JPEG holds no transparency, so such a picture starts on opaque black; others start clear
        // and stay see-through where nothing is painted.
        QImage image(asset.size, jpeg ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it must be filled before painting.
        image.fill(jpeg ? Qt::black : Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        asset.paint(painter, QRectF(QPointF(0, 0), QSizeF(asset.size)));
        // The painter must let go of the image before it is saved.
        painter.end();
        write(asset.path, image);
    }
    // These pictures render their own image from the size they carry, so just the prefix test and
    // the writing are shared with the table above.
    for (const auto &theme : {pictures::rickAndMortyPictures(), pictures::strangerThingsPictures(), pictures::siloPictures()})
        for (const pictures::ThemePicture &picture : theme)
            if (QLatin1String(picture.path).startsWith(only))
                write(picture.path, picture.render(picture.size));
    return failures ? 1 : 0;
}
