#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

// The bundled fonts, from where the build puts them beside the library, so a bench measures the
// client's own text rather than the system's fallback.
inline int registerBundledFonts()
{
    const QDir fonts(QCoreApplication::applicationDirPath() + QStringLiteral("/../data/assets/fonts"));
    int registered = 0;
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttf")}))
        registered += QFontDatabase::addApplicationFont(fonts.filePath(file)) >= 0;
    return registered;
}
