#pragma once
// The video-player back-end of the closed multimedia SDK and the choice of playback engine. The SDK
// is not part of this build and nothing plays through it: its registration goes to a small layer of
// ours that keeps the one call and its options, so they stay what the SDK would be given.
#include "core/json.h"

#include <QString>

#include <optional>

// The two primary video back-ends, in this order.
enum class WindowsPrimaryVideoBackend { mediaFoundation, mdk };

// The name written into the player's logs; "mdk" for the SDK's back-end.
QString videoBackendName(WindowsPrimaryVideoBackend backend);

// The registration options of the SDK's back-end, built anew at each call.
Json windowsMdkRegistrationOptions();

// Every playback runs on the libmpv player: always true.
bool shouldUseTrackAwareNativePlayer();

namespace MdkVideoBackend {
// Registers the back-end for this process; the entry point calls it once, synchronously.
void registerWith(Json options);
// What the last registration received; nothing before the first one.
std::optional<Json> registeredOptions();
int registrationCount();
} // namespace MdkVideoBackend
