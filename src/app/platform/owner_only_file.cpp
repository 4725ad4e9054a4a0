#include "platform/owner_only_file.h"

#include <QFileDevice>

bool restrictToOwner(QFileDevice &file)
{
#ifdef Q_OS_WIN
    // The files live in the user's own application-data folder, whose access list already keeps other
    // users out; Qt's permission bits would only toggle the read-only attribute there.
    Q_UNUSED(file);
    return true;
#else
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}
