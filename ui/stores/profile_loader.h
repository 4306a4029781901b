#pragma once

#include "data/library_database.h"
#include "data/profile.h"
#include "roasting/overlay_curve.h"
#include "roasting/profile_trigger.h"

#include <functional>
#include <vector>

namespace quelvane::ui {

class PlaybackStore;

/// Loads a profile into the roasting workspace: its triggers (the editor's, else the stored ones),
/// its setpoints into the playback, and its reference roast as the background curve.
class ProfileLoader
{
public:
    using BackgroundSink = std::function<void(OverlayCurve curve)>;

    ProfileLoader(BackendClient *backend, PlaybackStore &playback, BackgroundSink background);

    /// Runs the load; each step's failure is logged and the later steps still run.
    QCoro::Task<void> load(Profile profile, std::vector<ProfileTrigger> triggers);

private:
    QCoro::Task<void> load_reference(QString batch_id, QString profile_name);

    LibraryDatabase m_db;
    PlaybackStore &m_playback;
    BackgroundSink m_background;
};

}  // namespace quelvane::ui
