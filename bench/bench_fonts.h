#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFontDatabase>

#include <cstdio>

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

// The client's direction and its bundled fonts, as its start sets them.
inline void setUpAsTheClient(QGuiApplication &app)
{
    app.setLayoutDirection(Qt::RightToLeft);
    if (registerBundledFonts() == 0)
        std::fprintf(stderr, "no bundled fonts found: the system's fallback draws the text\n");
}
