#pragma once
// Generated artwork for the sample titles: posters (2:3), covers (16:9) and avatars, as PNG.
#include <QByteArray>
#include <QString>

enum class ArtworkKind { Poster, Cover, Avatar };

// The PNG for one title (or user) id; the same id always gives the same picture.
QByteArray artworkPng(ArtworkKind kind, int id, const QString &caption);
