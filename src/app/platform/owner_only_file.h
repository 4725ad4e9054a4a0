#pragma once

class QFileDevice;

// Narrows an open file that holds a secret (the session token, the downloads list, playback
// positions) to its owner: 0600 on POSIX, whatever mode the file had before. Call it on a QSaveFile
// after open() and before commit(), so the replacement is never readable by others, even briefly.
// Returns false when the mode could not be set; the caller refuses the write then.
bool restrictToOwner(QFileDevice &file);
