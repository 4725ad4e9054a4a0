#pragma once
#include <QString>

// The folders the application writes to. Set-up (organisation and application names) happens once
// in ensureApplicationIdentity, which every entry point and test main calls before first use.
namespace KnownFolders {
void ensureApplicationIdentity();
QString applicationSupport();   // created when missing
QString downloads();            // the user's downloads folder; USERPROFILE\Downloads where none is named
QString temporary();
QString executableFolder();
} // namespace KnownFolders
