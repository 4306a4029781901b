#pragma once

#include "roasting/command_map.h"
#include "roasting/data_point.h"
#include "roasting/roast_event.h"

#include <functional>
#include <string_view>

namespace quelvane {

/// What the scheduler and the trigger engine see of the roast at one tick. Pointers may be null
/// (no roaster, no sample yet); the caller keeps them alive for the call.
struct PlaybackContext
{
    double elapsed = 0;        ///< roast time, seconds
    bool recording = false;    ///< a roast is being recorded
    bool replaying = false;    ///< a logged roast is being replayed: record control events, write nothing
    const RoasterCommandMaps *maps = nullptr;
    const DataPoint *latest = nullptr;
    const RoastEventList *events = nullptr;
};

/// Receives each control change the playback made (after its write succeeded).
using ControlEventSink = std::function<void(const ControlEvent &)>;
/// Receives a message the operator must see (a command the roaster's maps do not have).
using OperatorNotice = std::function<void(std::string_view message)>;

}  // namespace quelvane
