#pragma once
// The player tests' media (made by the fixture step) and the check of the picture they show.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QList>
#include <QString>

namespace playertest {

inline QString fixture(const QString &name)
{
    return QStringLiteral(PLAYER_FIXTURE_DIR "/") + name;
}

// Kept in the build tree for looking at.
inline void saveScreenshot(const QImage &image, const QString &name)
{
    const QString folder = QStringLiteral(PLAYER_FIXTURE_DIR "/../screenshots");
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name);
}

inline bool similar(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 60 && std::abs(a.green() - b.green()) < 60 && std::abs(a.blue() - b.blue()) < 60;
}

// The clip's six bars in their order across a 16:9 picture centred in `image`, black above and
// below it. Empty when all is in place, else what is not.
inline QString colourBarsProblem(const QImage &image)
{
    const auto at = [&image](double fx, double fy, QRect area) {
        return image.pixelColor(area.x() + int(fx * area.width()), area.y() + int(fy * area.height()));
    };
    if (!similar(at(0.5, 0.05, image.rect()), Qt::black) || !similar(at(0.5, 0.95, image.rect()), Qt::black))
        return QStringLiteral("no black bands above and below the picture");
    const int height = image.width() * 9 / 16;
    const QRect picture(0, (image.height() - height) / 2, image.width(), height);
    const QList<QColor> bars{Qt::red, Qt::green, Qt::yellow, Qt::blue, Qt::magenta, Qt::cyan};
    for (int i = 0; i < bars.size(); ++i) {
        int matching = 0;
        // Three heights, as the clip's moving diagonal may cross one of them.
        for (double fy : {0.3, 0.5, 0.7})
            matching += similar(at((i + 0.5) / 6.0, fy, picture), bars[i]);
        if (matching < 2)
            return QStringLiteral("bar %1 is not %2").arg(i).arg(bars[i].name());
    }
    return {};
}

// The clip's frame counter sits on a dark box in the picture's top-left corner: a picture turned
// upside down has it at the bottom. Empty when it is in place.
inline QString pictureUprightProblem(const QImage &image)
{
    const int height = image.width() * 9 / 16, top = (image.height() - height) / 2;
    const QColor upper = image.pixelColor(image.width() / 50, top + height * 15 / 100);
    const QColor lower = image.pixelColor(image.width() / 50, top + height * 85 / 100);
    if (upper.lightness() + 40 < lower.lightness())
        return {};
    return QStringLiteral("the counter's box is not at the top (%1 above, %2 below)").arg(upper.name(), lower.name());
}

} // namespace playertest
