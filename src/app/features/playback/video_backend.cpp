/*
 * Names the two video back-ends, builds one back-end's registration options and remembers what was
 * last registered. registerWith replaces the stored options and raises the count, and the two
 * readers report that state. It is a single process-wide object without a lock, so calls from
 * several threads need ordering from outside.
 */
#include "features/playback/video_backend.h"

namespace {
struct Registration {
    std::optional<Json> options;
    int count = 0;
};

// A function-local static is created at its first use, so a registration made during start-up
// finds it ready.
Registration &registration()
{
    static Registration state;
    return state;
}

// The platform name the engine choice is made for.
const char kPlatform[] = "windows";
} // namespace

QString videoBackendName(WindowsPrimaryVideoBackend backend)
{
    switch (backend) {
    case WindowsPrimaryVideoBackend::mediaFoundation:
        return QStringLiteral("mediaFoundation");
    case WindowsPrimaryVideoBackend::mdk:
        return QStringLiteral("mdk");
    }
    // Reached for a value outside the enum, which gives a null string.
    return {};
}

Json windowsMdkRegistrationOptions()
{
    Json options = Json::object();
    options["platforms"] = Json::array({"windows"});
    options["global"] = Json{{"d3d11.sync.cpu", 0}, {"cache.disk.io", 1}};
    options["player"] = Json{
        {"buffer", "0+300000"}, {"demux.buffer.ranges", "4"}, {"subtitle", "0"}, {"cc", "0"}, {"avsync.audio", "0"}};
    return options;
}

bool shouldUseTrackAwareNativePlayer()
{
    return QString::fromLatin1(kPlatform).trimmed().toLower() == QLatin1String("windows");
}

namespace MdkVideoBackend {
void registerWith(Json options)
{
    registration().options = std::move(options);
    ++registration().count;
}

std::optional<Json> registeredOptions()
{
    return registration().options;
}

int registrationCount()
{
    return registration().count;
}
} // namespace MdkVideoBackend
