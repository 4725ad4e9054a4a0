#pragma once
// Bytes for tests: reproducible content, whole files read and written, and a served video.
#include "test_server.h"

#include <QByteArray>
#include <QString>

namespace testsupport {

// The same bytes for the same seed, so a failure can be replayed.
QByteArray randomBytes(qint64 size, quint32 seed);
// The whole file; empty when it cannot be read.
QByteArray fileBytes(const QString &path);
// Creates the folder when needed; fails the running test when the bytes cannot be written.
void writeFileBytes(const QString &path, const QByteArray &bytes);
// A small red picture, encoded as PNG.
QByteArray pngBytes();
// A video body the test server serves under the given validator.
TestContent contentOf(const QByteArray &bytes, const QByteArray &etag);

} // namespace testsupport
