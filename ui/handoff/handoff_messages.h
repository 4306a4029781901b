#pragma once

#include "lib/json.h"
#include "roasting/data_point.h"
#include "roasting/roast_event.h"

#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace quelvane::ui {

// The messages of a live roast handoff, as broadcast on the session's channel. Every payload is
// built here from the roast's own records and read back here, so both ends agree on the fields.

inline constexpr std::size_t handoff_chunk_size = 100;

/// The channel of a live session: "live-session:" and the roast session id.
QString handoff_channel(const QString &session_id);

/// What the receiving device needs to take the roast over.
struct HandoffContext
{
    Json session = Json::object();  ///< the roast session record (`id`, `beanId`, `beanName`, …)
    Json profile = nullptr;         ///< the selected profile or null
    Json reference_curve = nullptr; ///< an overlay curve or null
    Json roaster = nullptr;         ///< {id, model} or null
    Json event_settings = Json::object();
    std::optional<double> data_offset;
    double elapsed_time = 0;
    std::optional<double> first_crack_time;
    QString source_device;

    QString session_id() const;
    Json to_json() const;
    /// Empty when the payload has no session with an id.
    static std::optional<HandoffContext> from_json(const Json &payload);
};

/// A recorded point with the documented fields only: the controller's raw data blocks stay home.
Json handoff_point(const DataPoint &point);
std::optional<DataPoint> handoff_point_from_json(const Json &json);
Json handoff_control_event(const ControlEvent &event);
std::optional<ControlEvent> handoff_control_event_from_json(const Json &json);
Json handoff_roast_event(const RoastEvent &event);
std::optional<RoastEvent> handoff_roast_event_from_json(const Json &json);

/// The "handoff_data" payloads of a recording: its points in chunks of `chunk_size` (at least one
/// chunk, empty when nothing was recorded), the events and control events in the first only.
std::vector<Json> handoff_chunks(std::span<const DataPoint> points, std::span<const RoastEvent> events,
                                 std::span<const ControlEvent> control_events,
                                 std::size_t chunk_size = handoff_chunk_size);

/// The sender's progress after `sent` of `total` chunks, in whole percent.
int handoff_progress(std::size_t sent, std::size_t total);

/// Minutes and seconds of the roast clock as "MM:SS".
QString handoff_elapsed_text(double seconds);

/// The "handoff_data" chunks as they arrive, in any order. The recording is usable once every chunk
/// from 0 to `totalChunks` - 1 is there.
class HandoffChunks
{
public:
    /// Takes one payload; false (and nothing kept) when it is malformed or disagrees on the total.
    bool add(const Json &payload);
    bool complete() const;
    void clear();

    /// Everything received, in chunk order (meaningful once complete).
    std::vector<DataPoint> points() const;
    std::vector<RoastEvent> events() const;
    std::vector<ControlEvent> control_events() const;

private:
    struct Chunk
    {
        std::vector<DataPoint> points;
        std::vector<RoastEvent> events;
        std::vector<ControlEvent> control_events;
    };
    std::optional<std::size_t> m_total;
    std::map<std::size_t, Chunk> m_chunks;
};

/// Between the two JSON libraries (the realtime channel speaks Qt's).
QJsonObject to_qt_json(const Json &object);
Json from_qt_json(const QJsonObject &object);

}  // namespace quelvane::ui
