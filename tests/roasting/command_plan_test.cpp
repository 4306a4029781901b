/*
 * Checks how command maps turn into write plans. plan_command takes a command id and a value and
 * returns an ordered list of named back-end writes, each with its JSON request. plan_switch_off
 * returns the single write that puts a button in its off state. The cases cover scaling, offsets,
 * inversion, bit versus word writes, pulses, clamping and the inputs that must fail. Further tests
 * cover how RoasterCommandMaps splits a legacy map into button and slider maps, control-type codes
 * by command id, label text, and reading a switch's reported state from the latest data point.
 */
#include "roasting/command_map.h"
#include "roasting/command_plan.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

// Wraps one command in the protocol-plus-commands shape that CommandMap::parse expects, then
// dereferences the result without checking it, so every case built through this helper must
// describe a map that parses.
CommandMap map_of(const char *protocol, Json command)
{
    return *CommandMap::parse(Json{{"protocol", protocol}, {"commands", Json::array({std::move(command)})}});
}

// One table row: the map's protocol and single command, the value handed to plan_command, and the
// writes expected, in order.
struct PlanCase
{
    const char *name;
    const char *protocol;
    Json command;
    double value;
    std::vector<std::pair<std::string, Json>> writes;  // command name, request
};

TEST(CommandPlan, TranslatesCommandsIntoBackEndWrites)
{
    // Worked values: 75.5 with scale 10 gives 755; with writeOffset -2 the result is (75.5 − 2) ×
    // 10 = 735; modbus 40 × 10 gives 400. unitId is 1 unless the command sets it. An s7 button
    // with a bitOffset writes one bit through serial_write_db_bool, while bitOffset -1 writes a
    // whole value through serial_write_db. An s7 bit with a set value writes true even when called
    // with 0, but a modbus bool with a set value follows the call. A modbus register button takes
    // its address from byteOffset.
    const std::vector<PlanCase> cases{
        {"slider scaled", "s7", {{"id", "burner_set"}, {"category", "slider"}, {"dbNumber", 3}, {"byteOffset", 0}, {"scale", 10}, {"max", 100}},
         75.5, {{"serial_write_db", {{"dbNumber", 3}, {"start", 0}, {"value", 755}}}}},
        {"slider offset", "s7", {{"id", "burner_set"}, {"dbNumber", 3}, {"byteOffset", 0}, {"scale", 10}, {"writeOffset", -2}},
         75.5, {{"serial_write_db", {{"dbNumber", 3}, {"start", 0}, {"value", 735}}}}},
        {"s7 bool with set value ignores off", "s7", {{"id", "buzzer"}, {"category", "button"}, {"dbNumber", 3}, {"byteOffset", 8}, {"bitOffset", 2}, {"value", 1}},
         0, {{"serial_write_db_bool", {{"dbNumber", 3}, {"byteOffset", 8}, {"bitOffset", 2}, {"value", true}}}}},
        {"s7 bool without value follows on/off", "s7", {{"id", "light"}, {"category", "button"}, {"dbNumber", 3}, {"byteOffset", 8}, {"bitOffset", 1}},
         0, {{"serial_write_db_bool", {{"dbNumber", 3}, {"byteOffset", 8}, {"bitOffset", 1}, {"value", false}}}}},
        {"s7 inverted bool", "s7", {{"id", "light"}, {"category", "button"}, {"dbNumber", 3}, {"byteOffset", 8}, {"bitOffset", 1}, {"inverted", true}},
         1, {{"serial_write_db_bool", {{"dbNumber", 3}, {"byteOffset", 8}, {"bitOffset", 1}, {"value", false}}}}},
        {"s7 negative bit writes a word", "s7", {{"id", "mode"}, {"category", "button"}, {"dbNumber", 3}, {"byteOffset", 10}, {"bitOffset", -1}},
         1, {{"serial_write_db", {{"dbNumber", 3}, {"start", 10}, {"value", 1}}}}},
        {"s7 pulse false then true", "s7", {{"id", "charge"}, {"category", "button"}, {"writeType", "pulse"}, {"dbNumber", 3}, {"byteOffset", 8}, {"bitOffset", 3}},
         1, {{"serial_write_db_bool", {{"dbNumber", 3}, {"byteOffset", 8}, {"bitOffset", 3}, {"value", false}}},
             {"serial_write_db_bool", {{"dbNumber", 3}, {"byteOffset", 8}, {"bitOffset", 3}, {"value", true}}}}},
        {"modbus coil inverted", "modbus", {{"id", "cooling"}, {"category", "button"}, {"writeType", "bool"}, {"address", 1}, {"inverted", true}, {"value", 1}},
         1, {{"serial_write_coil", {{"address", 1}, {"value", false}, {"unitId", 1}}}}},
        {"modbus bool follows the call", "modbus", {{"id", "cooling"}, {"category", "button"}, {"writeType", "bool"}, {"address", 1}, {"value", 1}},
         0, {{"serial_write_coil", {{"address", 1}, {"value", false}, {"unitId", 1}}}}},
        {"modbus register button from byteOffset", "modbus", {{"id", "machine"}, {"category", "button"}, {"byteOffset", 4}, {"unitId", 2}},
         1, {{"serial_write_register", {{"address", 4}, {"value", 1}, {"unitId", 2}}}}},
        {"modbus slider", "modbus", {{"id", "air_set"}, {"address", 11}, {"scale", 10}},
         40, {{"serial_write_register", {{"address", 11}, {"value", 400}, {"unitId", 1}}}}},
    };
    // SCOPED_TRACE tags any failure with the case name. The write count is asserted before the
    // loop so the indexed comparisons never read past the plan.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto map = map_of(c.protocol, c.command);
        // The id is read back from the command JSON, so table rows need not repeat it.
        const auto plan = plan_command(map, c.command["id"].get<std::string>(), c.value);
        ASSERT_TRUE(plan.ok()) << plan.error().display();
        ASSERT_EQ(plan->writes.size(), c.writes.size());
        for (std::size_t i = 0; i < c.writes.size(); ++i) {
            EXPECT_EQ(plan->writes[i].command, c.writes[i].first);
            EXPECT_EQ(plan->writes[i].request, c.writes[i].second);
        }
    }
}

// The second write of a pulse carries delay_before equal to the command's value in milliseconds,
// 250 here. The s7 pulse with no value falls back to 100 ms, and it plans successfully even with
// no dbNumber or offsets.
TEST(CommandPlan, PulseWaitsItsLengthBeforeTheSecondWrite)
{
    const auto map = map_of("modbus", {{"id", "drop"}, {"category", "button"}, {"writeType", "pulse"}, {"address", 7}, {"value", 250}});
    const auto plan = plan_command(map, "drop", 1);
    ASSERT_TRUE(plan.ok());
    ASSERT_EQ(plan->writes.size(), 2U);
    // On modbus the pulse requests compare equal to the integers 0 and 1, whereas the s7 pulse in
    // the table writes booleans.
    EXPECT_EQ(plan->writes[0].request["value"], 0);
    EXPECT_EQ(plan->writes[1].request["value"], 1);
    EXPECT_EQ(plan->writes[1].delay_before, std::chrono::milliseconds(250));
    EXPECT_EQ(plan_command(map_of("s7", {{"id", "p"}, {"category", "button"}, {"writeType", "pulse"}}), "p", 1)->writes[1].delay_before,
              std::chrono::milliseconds(100));
}

// By default a value outside min..max is clamped, and clamped_from keeps what was asked: 120
// becomes 90 and 3 becomes 10. RangePolicy::pass writes 3 unchanged. A value inside the range,
// such as 50, leaves clamped_from empty.
TEST(CommandPlan, ClampsSetpointsToTheCommandRange)
{
    const auto map = map_of("s7", {{"id", "burner_set"}, {"dbNumber", 3}, {"byteOffset", 0}, {"min", 10}, {"max", 90}});
    const auto high = plan_command(map, "burner_set", 120);
    ASSERT_TRUE(high.ok());
    EXPECT_EQ(high->writes[0].request["value"], 90);
    EXPECT_EQ(high->clamped_from, 120);
    EXPECT_EQ(plan_command(map, "burner_set", 3)->writes[0].request["value"], 10);
    EXPECT_EQ(plan_command(map, "burner_set", 3, RangePolicy::pass)->writes[0].request["value"], 3);
    EXPECT_FALSE(plan_command(map, "burner_set", 50)->clamped_from.has_value());
}

// Planning fails for an id the map does not hold, for a modbus slider or button with no address or
// byteOffset, and for the websocket protocol even when an address is given.
TEST(CommandPlan, WhatCannotBeWrittenIsAnError)
{
    EXPECT_FALSE(plan_command(map_of("s7", {{"id", "a"}}), "missing", 1).ok());
    EXPECT_FALSE(plan_command(map_of("modbus", {{"id", "a"}}), "a", 1).ok());
    EXPECT_FALSE(plan_command(map_of("modbus", {{"id", "b"}, {"category", "button"}}), "b", 1).ok());
    EXPECT_FALSE(plan_command(map_of("websocket", {{"id", "a"}, {"address", 1}}), "a", 1).ok());
}

// plan_switch_off ignores the command's set value and writes exactly one off state: false for a
// plain bit, true for an inverted bit or coil, and 0 for int and register buttons.
TEST(CommandPlan, SwitchOffWritesTheOffStateEvenWithASetValue)
{
    struct Case
    {
        const char *protocol;
        Json command;
        // Held as Json so one field can carry either a boolean or an integer off state.
        Json off;
    };
    const std::vector<Case> cases{
        {"s7", {{"id", "buzzer"}, {"category", "button"}, {"dbNumber", 3}, {"byteOffset", 8}, {"bitOffset", 5}, {"value", 1}}, false},
        {"s7", {{"id", "buzzer"}, {"category", "button"}, {"dbNumber", 3}, {"byteOffset", 8}, {"bitOffset", 5}, {"value", 1}, {"inverted", true}}, true},
        {"s7", {{"id", "buzzer"}, {"category", "button"}, {"writeType", "int"}, {"dbNumber", 3}, {"byteOffset", 12}, {"value", 7}}, 0},
        {"modbus", {{"id", "buzzer"}, {"category", "button"}, {"writeType", "bool"}, {"address", 3}, {"value", 1}, {"inverted", true}}, true},
        {"modbus", {{"id", "buzzer"}, {"category", "button"}, {"address", 5}, {"value", 3}}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command.dump());
        const auto plan = plan_switch_off(map_of(c.protocol, c.command), "buzzer");
        ASSERT_TRUE(plan.ok());
        ASSERT_EQ(plan->writes.size(), 1U);
        EXPECT_EQ(plan->writes[0].request["value"], c.off);
    }
}

// When only the third argument is given, from_columns splits that one legacy map by category.
// Buttons go to switch_map and sliders to control_map, and both keep the protocol. Slider fields
// such as max survive, and the slider that was second in the list gets display_order 1. map_with
// returns the map holding an id, or nullptr.
TEST(CommandMaps, LegacyMapSplitsIntoButtonsAndSliders)
{
    const Json legacy{{"protocol", "modbus"},
                      {"commands", {{{"id", "on"}, {"category", "button"}}, {{"id", "burner_set"}, {"category", "slider"}, {"max", 80}}}}};
    const auto maps = RoasterCommandMaps::from_columns(nullptr, nullptr, legacy.dump());
    ASSERT_TRUE(maps.switch_map && maps.control_map);
    EXPECT_EQ(maps.switch_map->commands.size(), 1U);
    EXPECT_EQ(maps.control_map->protocol, "modbus");
    EXPECT_EQ(maps.control_map->commands[0].max, 80);
    EXPECT_EQ(maps.control_map->commands[0].display_order, 1);
    EXPECT_EQ(maps.map_with("burner_set"), &*maps.control_map);
    EXPECT_EQ(maps.map_with("nothing"), nullptr);

    // The same argument also accepts a Json object instead of text. A map with no sliders leaves
    // control_map empty.
    const auto buttons_only = RoasterCommandMaps::from_columns(nullptr, nullptr, Json{{"protocol", "s7"}, {"commands", {{{"id", "on"}, {"category", "button"}}}}});
    EXPECT_FALSE(buttons_only.control_map.has_value());
    // Double-encoded text and a map without a command list.
    EXPECT_TRUE(CommandMap::parse(Json(legacy.dump()).dump()).has_value());
    EXPECT_FALSE(CommandMap::parse(Json{{"protocol", "s7"}}).has_value());
}

// Every listed spelling of an id maps to the same code: burner ids to 3, air ids to 2, drum ids to
// 1, damper and pressure to 0. Any other id, such as light, gets no code.
TEST(CommandMaps, OneControlTypeMappingForEveryCommandId)
{
    const std::vector<std::pair<const char *, std::optional<int>>> cases{
        {"burner_set", 3}, {"Gas", 3}, {"power", 3}, {"air_set", 2}, {"airflow", 2}, {"exhaust_fan", 2},
        {"drum_speed", 1}, {"speed", 1}, {"damper", 0}, {"pressure", 0}, {"light", std::nullopt}};
    for (const auto &[id, code] : cases)
        EXPECT_EQ(control_type_code(id), code) << id;
}

// A custom: prefix returns the rest of the key verbatim, markup included. A known key returns its
// fixed text. An unknown key returns the tail after "command.".
TEST(CommandMaps, LabelsAreTheCustomTextTheKnownTextOrTheKeyTail)
{
    RoasterCommand command;
    command.label_key = "custom:<b>Fan</b>";
    EXPECT_EQ(command_label(command), "<b>Fan</b>");
    command.label_key = "command.machine_on";
    EXPECT_EQ(command_label(command), "Machine ON");
    command.label_key = "command.unknown_thing";
    EXPECT_EQ(command_label(command), "unknown_thing");
}

}  // namespace
}  // namespace quelvane

namespace quelvane {
namespace {

// reported_switch_state gives no value when there is no data point, or when no db block holds the
// command id. Otherwise it returns the stored value as a boolean: 1 gives true, 0 gives false.
TEST(CommandPlan, ASwitchShowsTheStateThePlcReportsOrNone)
{
    RoasterCommand cooling;
    cooling.id = "cooling_on";
    cooling.category = "button";
    DataPoint latest;
    EXPECT_EQ(reported_switch_state(cooling, nullptr), std::nullopt) << "no reading at all";
    EXPECT_EQ(reported_switch_state(cooling, &latest), std::nullopt) << "the register map does not read it";
    std::vector<DbBlock> blocks(1);
    blocks[0].set("cooling_on", 1);
    // The vector is copied into the point, so it is assigned again after each set; otherwise the
    // point would keep the earlier values.
    latest.db_blocks = blocks;
    EXPECT_EQ(reported_switch_state(cooling, &latest), true);
    blocks[0].set("cooling_on", 0);
    latest.db_blocks = blocks;
    EXPECT_EQ(reported_switch_state(cooling, &latest), false);
}

}  // namespace
}  // namespace quelvane
