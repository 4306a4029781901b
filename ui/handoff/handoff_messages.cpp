/*
 * Encodes a live roast for handing over to another device and rebuilds it on the receiving side.
 * The sender serialises the session context once and splits points, roast events and control
 * events into numbered chunks, with all events in chunk 0. The receiver feeds each chunk payload
 * to HandoffChunks, which checks the index and total, and reads the joined lists once complete()
 * holds. The readers drop non-finite numbers and entries that lack required fields instead of
 * failing the whole message.
 */
#include "handoff/handoff_messages.h"

#include "roasting/random_uuid.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace quelvane::ui {

namespace {

std::optional<double> number(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    const double value = it->get<double>();
    // NaN and infinities read as absent, the same as a missing or non-numeric member.
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

void put(Json &object, const char *key, const std::optional<double> &value)
{
    // Absent and non-finite values are written as explicit nulls, so the key is always present in
    // the output.
    object[key] = value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

std::string text(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

template <class T, class Read>
std::vector<T> read_list(const Json &payload, const char *key, Read read)
{
    std::vector<T> out;
    const auto it = payload.find(key);
    if (it == payload.end() || !it->is_array())
        return out;
    // Entries the reader rejects are skipped, so one bad entry does not lose the rest of the list.
    for (const auto &entry : *it)
        if (auto value = read(entry))
            out.push_back(std::move(*value));
    return out;
}

}  // namespace

QString handoff_channel(const QString &session_id)
{
    return QStringLiteral("live-session:") + session_id;
}

QString HandoffContext::session_id() const
{
    return QString::fromStdString(text(session, "id"));
}

Json HandoffContext::to_json() const
{
    Json out = Json::object();
    out["session"] = session;
    out["profile"] = profile;
    out["referenceCurve"] = reference_curve;
    out["roaster"] = roaster;
    out["eventSettings"] = event_settings;
    put(out, "dataOffset", data_offset);
    out["elapsedTime"] = elapsed_time;
    put(out, "firstCrackTime", first_crack_time);
    out["sourceDevice"] = source_device.toStdString();
    return out;
}

std::optional<HandoffContext> HandoffContext::from_json(const Json &payload)
{
    if (!payload.is_object())
        return std::nullopt;
    const auto session = payload.find("session");
    // A context is rejected unless it has a session object with a non-empty id.
    if (session == payload.end() || !session->is_object() || text(*session, "id").empty())
        return std::nullopt;
    HandoffContext context;
    context.session = *session;
    const auto object_or_null = [&](const char *key) {
        const auto it = payload.find(key);
        // Members that are missing or not objects become JSON null, not an empty object.
        return it != payload.end() && it->is_object() ? *it : Json(nullptr);
    };
    context.profile = object_or_null("profile");
    context.reference_curve = object_or_null("referenceCurve");
    context.roaster = object_or_null("roaster");
    // Event settings that are not an object leave the member at its default instead of setting it
    // to null.
    if (const auto settings = object_or_null("eventSettings"); settings.is_object())
        context.event_settings = settings;
    context.data_offset = number(payload, "dataOffset");
    // A missing elapsed time reads as 0, while the data offset and first crack time stay absent.
    context.elapsed_time = number(payload, "elapsedTime").value_or(0);
    context.first_crack_time = number(payload, "firstCrackTime");
    context.source_device = QString::fromStdString(text(payload, "sourceDevice"));
    return context;
}

Json handoff_point(const DataPoint &point)
{
    Json out = Json::object();
    out["sessionId"] = point.session_id;
    out["timestamp"] = point.timestamp;
    out["bt"] = point.bt;
    out["et"] = point.et;
    out["ror"] = point.ror;
    put(out, "airRor", point.air_ror);
    put(out, "power", point.power);
    put(out, "airflow", point.airflow);
    put(out, "drumSpeed", point.drum_speed);
    put(out, "pressure", point.pressure);
    return out;
}

std::optional<DataPoint> handoff_point_from_json(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto timestamp = number(json, "timestamp");
    const auto bt = number(json, "bt");
    const auto et = number(json, "et");
    // Time, BT and ET are required; ROR defaults to 0 and the other channels stay absent.
    if (!timestamp || !bt || !et)
        return std::nullopt;
    DataPoint point;
    point.session_id = text(json, "sessionId");
    point.timestamp = *timestamp;
    point.bt = *bt;
    point.et = *et;
    point.ror = number(json, "ror").value_or(0);
    point.air_ror = number(json, "airRor");
    point.power = number(json, "power");
    point.airflow = number(json, "airflow");
    point.drum_speed = number(json, "drumSpeed");
    point.pressure = number(json, "pressure");
    return point;
}

Json handoff_control_event(const ControlEvent &event)
{
    return Json{{"timestamp", event.timestamp}, {"type", event.type}, {"value", event.value}, {"label", event.label}};
}

std::optional<ControlEvent> handoff_control_event_from_json(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto timestamp = number(json, "timestamp");
    const auto type = number(json, "type");
    const auto value = number(json, "value");
    if (!timestamp || !type || !value)
        return std::nullopt;
    // The type travels as a JSON number and is truncated to int here, so 2.9 becomes 2.
    return ControlEvent{*timestamp, static_cast<int>(*type), *value, text(json, "label")};
}

Json handoff_roast_event(const RoastEvent &event)
{
    return Json{{"id", event.id},  {"type", std::string(to_string(event.type))},
                {"time", event.time}, {"bt", event.bt},
                {"et", event.et},  {"auto", event.automatic}};
}

std::optional<RoastEvent> handoff_roast_event_from_json(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto type = event_type_from_string(text(json, "type"));
    const auto time = number(json, "time");
    if (!type || !time)
        return std::nullopt;
    RoastEvent event;
    event.id = text(json, "id");
    // An event sent without an id gets a fresh random one, so each event still has an id.
    if (event.id.empty())
        event.id = random_uuid();
    event.type = *type;
    event.time = *time;
    event.bt = number(json, "bt").value_or(0);
    event.et = number(json, "et").value_or(0);
    const auto automatic = json.find("auto");
    // Only a JSON boolean true marks the event automatic; 1 or "true" read as false.
    event.automatic = automatic != json.end() && automatic->is_boolean() && automatic->get<bool>();
    return event;
}

std::vector<Json> handoff_chunks(std::span<const DataPoint> points, std::span<const RoastEvent> events,
                                 std::span<const ControlEvent> control_events, std::size_t chunk_size)
{
    // A chunk size of 0 is treated as 1, which avoids a division by zero on the next line.
    chunk_size = std::max<std::size_t>(chunk_size, 1);
    // At least one chunk is always made, so a roast with no points still sends its events. For
    // example, 250 points at 100 per chunk give 3 chunks of 100, 100 and 50.
    const std::size_t total = std::max<std::size_t>(1, (points.size() + chunk_size - 1) / chunk_size);
    std::vector<Json> chunks;
    chunks.reserve(total);
    for (std::size_t index = 0; index < total; ++index) {
        Json chunk_points = Json::array();
        const std::size_t begin = index * chunk_size;
        const std::size_t end = std::min(points.size(), begin + chunk_size);
        for (std::size_t i = begin; i < end; ++i)
            chunk_points.push_back(handoff_point(points[i]));
        Json chunk_events = Json::array();
        Json chunk_controls = Json::array();
        // All roast and control events go in the first chunk only; later chunks carry points
        // alone.
        if (index == 0) {
            for (const auto &event : events)
                chunk_events.push_back(handoff_roast_event(event));
            for (const auto &event : control_events)
                chunk_controls.push_back(handoff_control_event(event));
        }
        Json chunk = Json::object();
        chunk["chunkIndex"] = index;
        chunk["totalChunks"] = total;
        chunk["dataPoints"] = std::move(chunk_points);
        chunk["events"] = std::move(chunk_events);
        chunk["controlEvents"] = std::move(chunk_controls);
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

int handoff_progress(std::size_t sent, std::size_t total)
{
    if (total == 0)
        return 100;
    // Gives a rounded percentage: 2 of 3 sent gives 67, and nothing to send counts as done.
    return static_cast<int>(std::lround(static_cast<double>(sent) * 100.0 / static_cast<double>(total)));
}

QString handoff_elapsed_text(double seconds)
{
    // Negative time shows as 00:00 and fractions are dropped, so 125.7 s gives 02:05. The field
    // width is only a minimum, so 6000 s gives 100:00.
    const auto whole = static_cast<long long>(std::max(0.0, std::floor(seconds)));
    return QStringLiteral("%1:%2").arg(whole / 60, 2, 10, QLatin1Char('0')).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

bool HandoffChunks::add(const Json &payload)
{
    if (!payload.is_object())
        return false;
    const auto index = number(payload, "chunkIndex");
    const auto total = number(payload, "totalChunks");
    // The index and total must be whole numbers with 0 ≤ index < total, so an index of 1.5, or one
    // equal to the total, is refused.
    if (!index || !total || *index < 0 || *total < 1 || *index >= *total || *index != std::floor(*index)
        || *total != std::floor(*total))
        return false;
    const auto count = static_cast<std::size_t>(*total);
    // All chunks of one handoff must agree on the total; a chunk that claims a different count is
    // refused and leaves the stored chunks as they were.
    if (m_total && *m_total != count)
        return false;
    m_total = count;
    // A chunk sent again under the same index replaces the earlier copy instead of adding to it.
    m_chunks[static_cast<std::size_t>(*index)] =
        Chunk{read_list<DataPoint>(payload, "dataPoints", handoff_point_from_json),
              read_list<RoastEvent>(payload, "events", handoff_roast_event_from_json),
              read_list<ControlEvent>(payload, "controlEvents", handoff_control_event_from_json)};
    return true;
}

bool HandoffChunks::complete() const
{
    // Indices are checked on the way in, so a full count means 0 … total - 1 are all there.
    return m_total && m_chunks.size() == *m_total;
}

void HandoffChunks::clear()
{
    // Resets the expected total as well, so the next handoff may use a different chunk count.
    m_total.reset();
    m_chunks.clear();
}

std::vector<DataPoint> HandoffChunks::points() const
{
    std::vector<DataPoint> out;
    // Joins the points of each stored chunk in the order the chunk container iterates them.
    for (const auto &[index, chunk] : m_chunks)
        out.insert(out.end(), chunk.points.begin(), chunk.points.end());
    return out;
}

std::vector<RoastEvent> HandoffChunks::events() const
{
    std::vector<RoastEvent> out;
    for (const auto &[index, chunk] : m_chunks)
        out.insert(out.end(), chunk.events.begin(), chunk.events.end());
    return out;
}

std::vector<ControlEvent> HandoffChunks::control_events() const
{
    std::vector<ControlEvent> out;
    for (const auto &[index, chunk] : m_chunks)
        out.insert(out.end(), chunk.control_events.begin(), chunk.control_events.end());
    return out;
}

QJsonObject to_qt_json(const Json &object)
{
    // Converts through JSON text; a value that is not an object yields an empty QJsonObject.
    return QJsonDocument::fromJson(QByteArray::fromStdString(object.dump())).object();
}

Json from_qt_json(const QJsonObject &object)
{
    // Parses without exceptions, so a failed parse returns a discarded value instead of throwing.
    return Json::parse(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(), nullptr, false);
}

}  // namespace quelvane::ui
