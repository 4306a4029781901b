/*
 * Converts live roast samples and their controller data blocks to and from JSON, and builds the
 * status payload. Writing goes through fresh_object, which resets the target to an empty object
 * with reserved storage; members are then appended in a fixed order. Reading checks the type of
 * each member and returns nullopt at the first mismatch, so a half-filled event is never handed
 * back. DbBlock keeps its decoded values as an ordered list of pairs, and set keeps each key
 * unique, so to_json can append them without checking for duplicates.
 */
#include "lib/roast_data_event.h"

#include <algorithm>

namespace quelvane {

namespace {

// A member that must hold a number; anything else rejects the sample.
bool read_number(const Json &object, std::string_view key, double &out)
{
    // Absence and every non-number type, null included, fail alike; integers pass and are
    // converted to double.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return false;
    out = it->get<double>();
    return true;
}

// A member that may be absent or null; another type rejects the sample.
bool read_optional_json(const Json &object, std::string_view key, std::optional<double> &out)
{
    // A null member reads the same as a missing one, which matches how to_json writes an absent
    // optional value.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        out.reset();
        return true;
    }
    if (!it->is_number())
        return false;
    out = it->get<double>();
    return true;
}

std::optional<DbBlock> block_from_json(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    DbBlock block;
    const auto number = json.find("dbNumber");
    const auto hex = json.find("rawHex");
    const auto count = json.find("byteCount");
    const auto parsed = json.find("parsed");
    // Only an unsigned integer up to 0xFFFF passes, so the narrowing cast below cannot lose bits;
    // a negative or fractional number is rejected.
    if (number == json.end() || !number->is_number_unsigned() || number->get<std::uint64_t>() > 0xFFFF)
        return std::nullopt;
    if (hex == json.end() || !hex->is_string() || count == json.end() || !count->is_number_unsigned())
        return std::nullopt;
    if (parsed == json.end() || !parsed->is_object())
        return std::nullopt;
    block.db_number = static_cast<std::uint16_t>(number->get<std::uint64_t>());
    block.raw_hex = hex->get<std::string>();
    block.byte_count = count->get<std::uint64_t>();
    // A single non-numeric value rejects the whole block. Going through set keeps each key once,
    // in its first position, holding the last value seen.
    for (const auto &[key, value] : parsed->items()) {
        if (!value.is_number())
            return std::nullopt;
        block.set(key, value.get<double>());
    }
    return block;
}

}  // namespace

void DbBlock::set(std::string_view key, double value)
{
    // A linear search preserves insertion order: an existing key keeps its slot and only its value
    // changes, while a new key goes to the end.
    const auto it = std::find_if(parsed.begin(), parsed.end(), [&](const auto &entry) { return entry.first == key; });
    if (it != parsed.end())
        it->second = value;
    else
        parsed.emplace_back(std::string(key), value);
}

std::optional<double> DbBlock::get(std::string_view key) const
{
    // A missing key gives nullopt rather than 0, so a real reading of 0 can be told apart from no
    // reading.
    const auto it = std::find_if(parsed.begin(), parsed.end(), [&](const auto &entry) { return entry.first == key; });
    if (it == parsed.end())
        return std::nullopt;
    return it->second;
}

namespace {

// A sample is built on every poll of a live roast: members are appended in their fixed order into
// storage of the right size, without the key look-up and regrowth of `operator[]`.
Json::object_t &fresh_object(Json &json, std::size_t members)
{
    // The assignment discards whatever `json` held before; get_ref then exposes the object's own
    // storage, and members are appended to it directly.
    json = Json::object();
    auto &object = json.get_ref<Json::object_t &>();
    object.reserve(members);
    return object;
}

}  // namespace

void to_json(Json &json, const DbBlock &block)
{
    auto &object = fresh_object(json, 4);
    object.emplace_back("dbNumber", block.db_number);
    object.emplace_back("rawHex", block.raw_hex);
    object.emplace_back("byteCount", block.byte_count);
    // `parsed` holds each key once, so appending keeps the object's keys unique.
    auto &parsed = fresh_object(object.emplace_back("parsed", nullptr).second, block.parsed.size());
    for (const auto &[key, value] : block.parsed)
        parsed.emplace_back(key, value);
}

void to_json(Json &json, const RoastDataEvent &event)
{
    // Ten members are always written, plus "dbBlocks" when present, so the reserved count matches
    // the appends below exactly.
    auto &object = fresh_object(json, event.db_blocks ? 11 : 10);
    object.emplace_back("sessionId", event.session_id);
    object.emplace_back("timestamp", event.timestamp);
    object.emplace_back("bt", event.bt);
    object.emplace_back("et", event.et);
    object.emplace_back("ror", event.ror);
    object.emplace_back("airRor", optional_json(event.air_ror));
    object.emplace_back("power", optional_json(event.power));
    object.emplace_back("airflow", optional_json(event.airflow));
    object.emplace_back("drumSpeed", optional_json(event.drum_speed));
    object.emplace_back("pressure", optional_json(event.pressure));
    if (event.db_blocks) {
        // An engaged but empty list still writes an empty array, so readers can tell "no blocks"
        // from "blocks not sent".
        Json &blocks = object.emplace_back("dbBlocks", Json::array()).second;
        auto &items = blocks.get_ref<Json::array_t &>();
        items.reserve(event.db_blocks->size());
        for (const auto &block : *event.db_blocks)
            to_json(items.emplace_back(), block);
    }
}

std::optional<RoastDataEvent> roast_data_event_from_json(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    RoastDataEvent event;
    const auto session = json.find("sessionId");
    // sessionId is required and must be text; a number or null rejects the sample.
    if (session == json.end() || !session->is_string())
        return std::nullopt;
    event.session_id = session->get<std::string>();
    if (!read_number(json, "timestamp", event.timestamp) || !read_number(json, "bt", event.bt)
        || !read_number(json, "et", event.et) || !read_number(json, "ror", event.ror))
        return std::nullopt;
    if (!read_optional_json(json, "airRor", event.air_ror) || !read_optional_json(json, "power", event.power)
        || !read_optional_json(json, "airflow", event.airflow)
        || !read_optional_json(json, "drumSpeed", event.drum_speed)
        || !read_optional_json(json, "pressure", event.pressure))
        return std::nullopt;
    const auto blocks = json.find("dbBlocks");
    // A missing or null "dbBlocks" leaves db_blocks disengaged; an empty array gives an engaged
    // empty vector, mirroring to_json.
    if (blocks != json.end() && !blocks->is_null()) {
        if (!blocks->is_array())
            return std::nullopt;
        event.db_blocks.emplace();
        for (const auto &item : *blocks) {
            auto block = block_from_json(item);
            // One malformed block rejects the whole sample, not just that block.
            if (!block)
                return std::nullopt;
            event.db_blocks->push_back(std::move(*block));
        }
    }
    return event;
}

Json roasting_status_payload(std::string_view status, std::string_view message)
{
    Json json = Json::object();
    // "message" is assigned before "status"; the header relies on this order of insertion.
    json["message"] = message;
    json["status"] = status;
    return json;
}

}  // namespace quelvane
