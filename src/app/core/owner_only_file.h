#pragma once
// Files and folders that only their user can read. On POSIX every file the program writes is 0600 and
// every folder it makes 0700. On Windows the files live in the user's own profile folders (application
// data, the temporary folder, downloads), whose access lists already keep other users out, so these
// leave the modes alone there.
#include <QString>

class QFileDevice;

// Narrows an open file (the session token, the download list, playback positions, the log) to its
// owner, whatever mode it had before. Call it on a QSaveFile after open() and before commit(), so the
// replacement is never readable by others, even briefly. Returns false when the mode could not be
// set; the caller refuses the write then.
bool restrictToOwner(QFileDevice &file);

// The same by path, for files another component made (a lock file, a file renamed aside) and for the
// program's own folders (0700). A symbolic link is never followed: it fails.
bool restrictToOwner(const QString &path);

// Makes `path` and every missing folder above it, each one made here 0700. Folders that exist keep
// their mode. True when `path` is a folder afterwards.
bool makeOwnerOnlyPath(const QString &path);

// Replaces `path` with `bytes` in one step (a reader sees the old file or the new one), the new file
// the owner's alone from the start. Blocks: worker threads only. False when it could not be written.
bool writeOwnerOnlyFile(const QString &path, const QByteArray &bytes);
