/*
 * Builds ArtisanFields from a parsed JSON document. Each member the import needs is looked up by
 * key and converted by a typed helper, which gives none when the member is absent or of the wrong
 * kind. Inside lists, an element of the wrong kind keeps its place as NaN, none or empty text, so
 * indices still line up with `timex`. `read_artisan_fields_via_json` first turns Python-literal
 * text into JSON with `python_repr_to_json`, then parses it and reports a parse failure as an
 * import error.
 */
#include "logs/artisan_json_fields.h"

#include "logs/python_literal.h"

#include <cmath>
#include <limits>

namespace quelvane {

namespace {

using nlohmann::json;

// Any non-number element, such as a null or a string, becomes NaN so the list keeps its length.
double number_of(const json &value)
{
    return value.is_number() ? value.get<double>() : std::numeric_limits<double>::quiet_NaN();
}

// Gives none for negative integers, fractional floats and floats of 1.8e19 or more; that bound
// stays below 2^64, so the cast is defined. For example, 3.0 gives 3, while 3.5 and -1 give none.
std::optional<std::uint64_t> whole_number(const json &value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer())
        return value.get<std::int64_t>() >= 0 ? std::optional<std::uint64_t>(value.get<std::int64_t>()) : std::nullopt;
    if (value.is_number_float()) {
        const double v = value.get<double>();
        if (v >= 0 && v < 1.8e19 && std::floor(v) == v)
            return static_cast<std::uint64_t>(v);
    }
    return std::nullopt;
}

// A null pointer stands for an absent member, and every helper below treats null as absent.
const json *member(const json &log, const char *key)
{
    const auto it = log.find(key);
    return it == log.end() ? nullptr : &*it;
}

std::optional<NumberList> number_list(const json *value)
{
    if (value == nullptr || !value->is_array())
        return std::nullopt;
    NumberList list;
    list.reserve(value->size());
    for (const auto &element : *value)
        list.push_back(number_of(element));
    return list;
}

std::optional<WholeNumberList> whole_number_list(const json *value)
{
    if (value == nullptr || !value->is_array())
        return std::nullopt;
    WholeNumberList list;
    list.reserve(value->size());
    for (const auto &element : *value)
        list.push_back(whole_number(element));
    return list;
}

std::optional<std::string> text(const json *value)
{
    return value != nullptr && value->is_string() ? std::optional<std::string>(value->get<std::string>()) : std::nullopt;
}

std::optional<double> number(const json *value)
{
    return value != nullptr && value->is_number() ? std::optional<double>(value->get<double>()) : std::nullopt;
}

std::optional<std::vector<std::string>> text_list(const json *value)
{
    if (value == nullptr || !value->is_array())
        return std::nullopt;
    std::vector<std::string> list;
    for (const auto &element : *value)
        list.push_back(element.is_string() ? element.get<std::string>() : std::string());
    return list;
}

std::optional<std::vector<std::optional<NumberList>>> device_lists(const json *value)
{
    if (value == nullptr || !value->is_array())
        return std::nullopt;
    std::vector<std::optional<NumberList>> lists;
    for (const auto &element : *value)
        lists.push_back(number_list(&element));
    return lists;
}

// Describes a value for diagnostics without its content; for example, a three-element list gives
// "array[3]".
std::string shape(const json &value)
{
    if (value.is_array())
        return "array[" + std::to_string(value.size()) + "]";
    if (value.is_object())
        return "object{" + std::to_string(value.size()) + "}";
    if (value.is_string())
        return "text";
    if (value.is_boolean())
        return value.get<bool>() ? "true" : "false";
    if (value.is_number())
        return "number";
    return "null";
}

}  // namespace

ArtisanFields artisan_fields_from_json(const json &log)
{
    ArtisanFields fields;
    // A non-object yields fields with every optional empty and no keys.
    if (!log.is_object())
        return fields;
    fields.timex = number_list(member(log, "timex"));
    fields.temp1 = number_list(member(log, "temp1"));
    fields.temp2 = number_list(member(log, "temp2"));
    fields.timeindex = whole_number_list(member(log, "timeindex"));
    fields.mode = text(member(log, "mode"));
    fields.title = text(member(log, "title"));
    fields.roastertype = text(member(log, "roastertype"));
    // `weight` is [in, out, unit]. The first element counts only as a number, and the unit only
    // when there are at least three elements and the third is text.
    if (const json *weight = member(log, "weight"); weight != nullptr && weight->is_array() && !weight->empty()) {
        fields.first_weight = number(&weight->front());
        if (weight->size() >= 3)
            fields.weight_unit = text(&(*weight)[2]);
    }
    fields.samplinginterval = number(member(log, "samplinginterval"));
    fields.specialevents = whole_number_list(member(log, "specialevents"));
    fields.specialeventstype = whole_number_list(member(log, "specialeventstype"));
    fields.specialeventsvalue = number_list(member(log, "specialeventsvalue"));
    fields.etypes = text_list(member(log, "etypes"));
    fields.extratemp1 = device_lists(member(log, "extratemp1"));
    fields.extratemp2 = device_lists(member(log, "extratemp2"));
    fields.extratimex = device_lists(member(log, "extratimex"));
    fields.extraname1 = text_list(member(log, "extraname1")).value_or(std::vector<std::string>());
    fields.extraname2 = text_list(member(log, "extraname2")).value_or(std::vector<std::string>());
    // A channel whose value is not an array is left out. A present object with no usable channels
    // still gives an empty map, which differs from an absent member.
    if (const json *own = member(log, "quelvane_channels"); own != nullptr && own->is_object()) {
        fields.quelvane_channels.emplace();
        for (const auto &[key, values] : own->items())
            if (auto list = number_list(&values))
                fields.quelvane_channels->emplace(key, std::move(*list));
    }
    // The keys come in the parser object's iteration order, and `extra_shapes` follows that same
    // order.
    for (const auto &[key, value] : log.items()) {
        fields.keys.push_back(key);
        if (key.find("extra") != std::string::npos || key.find("slider") != std::string::npos)
            fields.extra_shapes.emplace_back(key, shape(value));
    }
    return fields;
}

Result<ArtisanFields> read_artisan_fields_via_json(std::string_view text)
{
    json log;
    try {
        // Only `json::exception` is caught here; its `what()` text is appended to the error
        // message.
        log = json::parse(python_repr_to_json(text));
    } catch (const json::exception &error) {
        return AppError::import(std::string("JSON parse error: ") + error.what());
    }
    return artisan_fields_from_json(log);
}

}  // namespace quelvane
