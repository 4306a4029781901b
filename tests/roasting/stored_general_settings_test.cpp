/*
 * Tests that a stored general-settings row maps onto roasting, event and export settings. Absent
 * columns keep their defaults, unreadable event JSON counts as absent, and wrong-typed columns are
 * named in problems.
 */
#include "roasting/stored_general_settings.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

TEST(StoredGeneralSettings, ReadsTheRowsFlagsEventJsonAndExportColumns)
{
    // Flags are stored as integers 0/1, and event_settings is itself JSON text inside the row.
    const Json row{{"id", "local"},
                   {"software_bean_ror", 0},
                   {"start_delay_enabled", 0},
                   {"base_smooth_window", 5.0},
                   {"ror_period", "30s"},
                   {"temperature_unit", "fahrenheit"},
                   {"event_settings", R"({"fcTemp": 199, "autoDetect": {"sc": true}})"},
                   {"auto_export_alog", 1},
                   {"export_dir", "/srv/logs"},
                   {"weight_unit", "lb"}};
    const auto settings = general_settings_from_row(row);
    // A row whose columns all have the expected types reports no problems.
    EXPECT_TRUE(settings.problems.empty());
    EXPECT_FALSE(settings.roasting.software_bean_ror);
    EXPECT_FALSE(settings.roasting.start_delay_enabled);
    EXPECT_TRUE(settings.roasting.air_ror_enabled) << "absent columns keep their defaults";
    EXPECT_EQ(settings.roasting.base_smooth_window, 5);
    EXPECT_EQ(settings.roasting.ror_period, "30s");
    EXPECT_EQ(settings.roasting.temperature_unit, TemperatureUnit::fahrenheit);
    EXPECT_EQ(settings.events.fc_temp, 199);
    EXPECT_TRUE(settings.events.auto_detect.sc);
    // Only sc is given under autoDetect, yet drop stays true, so the stored JSON is merged over
    // the defaults rather than replacing them.
    EXPECT_TRUE(settings.events.auto_detect.drop);
    EXPECT_TRUE(settings.export_settings.enabled());
    EXPECT_EQ(settings.export_settings.export_dir, "/srv/logs");
    EXPECT_EQ(settings.export_settings.weight_unit, "lb");
}

TEST(StoredGeneralSettings, NoRowOrUnreadableValuesGiveTheDefaults)
{
    // A null row yields the defaults everywhere, with export disabled.
    const auto none = general_settings_from_row(nullptr);
    EXPECT_EQ(none.roasting, RoastingSettings());
    EXPECT_EQ(none.events, EventSettings());
    EXPECT_FALSE(none.export_settings.enabled());

    const auto broken = general_settings_from_row(
        Json{{"event_settings", "{oops"}, {"ror_period", 20}, {"auto_export_alog", 1}, {"export_dir", ""}});
    EXPECT_EQ(broken.events, EventSettings()) << "an unreadable event JSON counts as absent";
    EXPECT_EQ(broken.roasting, RoastingSettings());
    // The numeric ror_period is the one named problem; the unparseable event_settings text adds
    // none.
    EXPECT_EQ(broken.problems.size(), 1U) << "the wrong-typed column is named";
    // Export needs both the flag and a non-empty directory.
    EXPECT_FALSE(broken.export_settings.enabled()) << "no export without a directory";
}

}  // namespace
}  // namespace quelvane
