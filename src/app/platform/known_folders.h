#pragma once
#include <QString>

#include <optional>

// The folders the application writes to. Set-up (organisation and application names) happens once
// in ensureApplicationIdentity, which every entry point and test main calls before first use.
namespace KnownFolders {
void ensureApplicationIdentity();
QString applicationSupport();   // created when missing
// The user's downloads folder; USERPROFILE\Downloads where the platform names none; empty when
// neither is known.
QString downloads();
// Tests stand in for the platform's answer: an empty text is a platform that names no folder.
void overridePlatformDownloads(std::optional<QString> folder);
// The user's own folder inside the system's temporary folder, for what the program keeps there (the
// image cache, the player's cache, the payment dumps). On POSIX it is "corvane-<uid>", made 0700; a
// folder of that name that is a link, or that belongs to someone else, is never used: then one
// fallback "corvane-<uid>-*" beside it, of this user's own, mode 0700 and not a link, found again by
// every start and made when there is none. The first call of a run removes the other fallbacks of
// this user's that earlier runs left. Empty when no folder could be had.
QString temporary();
QString executableFolder();
// The folder of the application library (data/ beside the host program); the program's own folder
// where the platform cannot name it.
QString libraryFolder();
} // namespace KnownFolders
