/*
 * Reads profile trigger rows from the database into ProfileTrigger values, and parses the text
 * values of trigger conditions. The row readers are lenient: a missing or wrong-typed column
 * becomes an empty string, false or 0. Conditions and actions are decoded from JSON text before
 * their entries are walked. parse_number is the strict parser behind both trigger_time_seconds and
 * trigger_number.
 */
#include "roasting/profile_trigger.h"

#include <charconv>

namespace quelvane {
namespace {

Json decode(const Json &stored)
{
    Json value = stored;
    // Up to two rounds of parsing, so text holding JSON-encoded text still yields the array.
    // Parsing is asked not to throw; invalid text gives a value that is not an array, which
    // from_row treats as no entries.
    for (int depth = 0; depth < 2 && value.is_string(); ++depth)
        value = Json::parse(value.get<std::string>(), nullptr, false);
    return value;
}

std::string text(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    // Numbers become their JSON text, so an id of 7 reads as "7".
    if (it->is_number())
        return it->dump();
    return {};
}

bool is_one(const Json &object, const char *key)
{
    const auto it = object.find(key);
    // True only for the number 1 or boolean true; 2, the string "1" and a missing key all read as
    // false.
    return it != object.end() && ((it->is_number() && it->get<double>() == 1) || (it->is_boolean() && it->get<bool>()));
}

double number(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return 0;
    if (it->is_number())
        return it->get<double>();
    if (it->is_string()) {
        const std::string s = it->get<std::string>();
        double parsed = 0;
        // from_chars takes a leading number and ignores the rest, so "12s" gives 12; text it
        // cannot read at all, including a leading space, leaves 0.
        std::from_chars(s.data(), s.data() + s.size(), parsed);
        return parsed;
    }
    return 0;
}

std::optional<double> parse_number(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Strict: only spaces and one leading "+" are trimmed, and the whole remaining text must be a
    // number, so "1.5s" and an empty string give nothing.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> trigger_time_seconds(const std::string &value)
{
    const auto colon = value.find(':');
    // Exactly one colon selects minutes and seconds: "2:30" gives 150 and "1.5:0" gives 90, while
    // "1:2:3" falls through to the plain parse and fails there.
    if (colon != std::string::npos && value.find(':', colon + 1) == std::string::npos) {
        const auto minutes = parse_number(std::string_view(value).substr(0, colon));
        const auto seconds = parse_number(std::string_view(value).substr(colon + 1));
        if (!minutes || !seconds)
            return std::nullopt;
        return *minutes * 60 + *seconds;
    }
    return parse_number(value);
}

std::optional<double> trigger_number(const std::string &value)
{
    return parse_number(value);
}

ProfileTrigger ProfileTrigger::from_row(const Json &row)
{
    ProfileTrigger trigger;
    trigger.id = text(row, "id");
    trigger.profile_id = text(row, "profile_id");
    trigger.name = text(row, "name");
    // A row without an enabled column reads as disabled, although the struct itself defaults
    // enabled to true.
    trigger.enabled = is_one(row, "enabled");
    trigger.before_tp = is_one(row, "before_tp");
    trigger.persist_after_stop = is_one(row, "persist_after_stop");
    // A fractional display_order is truncated toward zero, so 2.7 becomes 2.
    trigger.order = static_cast<int>(number(row, "display_order"));
    if (const auto conditions = decode(row.value("conditions", Json())); conditions.is_array())
        for (const auto &c : conditions)
            if (c.is_object())
                trigger.conditions.push_back({text(c, "id"), text(c, "condition"), text(c, "operation"), text(c, "value")});
    if (const auto actions = decode(row.value("actions", Json())); actions.is_array())
        for (const auto &a : actions)
            if (a.is_object())
                trigger.actions.push_back({text(a, "id"), text(a, "action"), number(a, "value"), is_one(a, "timerEnabled"),
                                           number(a, "timerDuration")});
    return trigger;
}

}  // namespace quelvane
