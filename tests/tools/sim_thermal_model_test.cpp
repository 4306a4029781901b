/*
 * Checks the simulated roaster's thermal model. A seeded ThermalModel is given fixed controls,
 * stepped through time, charged and dropped, and its probe and drum-air readings are compared
 * against plausible roast ranges. The roast helper preheats until drum air reaches 200, then
 * charges. After the charge it records the lowest probe reading as the turning point and the first
 * second at which readings() reports first crack. The tests rely on the seed fixing both the first
 * crack temperature and the whole run, so two models with the same seed must agree exactly.
 */
#include "thermal_model.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quelvane::sim;

namespace {

// Burner 70, airflow 40, drum 60 and damper 30, with the machine on. Every test starts from these
// and changes one field, such as burner 30 or cooling on.
Controls roasting_controls()
{
    return Controls{.burner = 70, .airflow = 40, .drum = 60, .damper = 30, .machine_on = true};
}

// The fields start as sentinels. turning_point_bt starts at 1e9, so the first reading after the
// charge always replaces it. The times stay -1 when they are never set, which the first-crack
// assertion catches with > 0.
struct RoastTrace
{
    double turning_point_bt = 1e9;
    double turning_point_time = -1;
    double first_crack_time = -1;
    double first_crack_bt = 0;
};

/// Preheats, charges and roasts in 1 s steps until first crack (or 30 simulated minutes).
RoastTrace roast(ThermalModel &model)
{
    model.set_controls(roasting_controls());
    // This loop has no bound. It depends on the roasting controls heating the drum air past 200.
    while (model.drum_air() < 200.0)
        model.step(1.0);
    model.charge();
    RoastTrace trace;
    // Stops at the first second that first crack is reported, or after 1800 one-second steps. In
    // the second case first_crack_time stays -1.
    for (int second = 1; second <= 1800 && !model.readings().first_crack; ++second) {
        model.step(1.0);
        // The turning point is the lowest probe reading after the charge. The strict < keeps the
        // earliest second when readings tie.
        if (model.bean_probe() < trace.turning_point_bt) {
            trace.turning_point_bt = model.bean_probe();
            trace.turning_point_time = second;
        }
        if (model.readings().first_crack) {
            trace.first_crack_time = second;
            trace.first_crack_bt = model.bean_probe();
        }
    }
    return trace;
}

}  // namespace

TEST(SimThermalModel, ChargeGivesTurningPointThenFirstCrackInTheUsualWindow)
{
    ThermalModel model(7);
    const RoastTrace trace = roast(model);
    // The probe falls after the charge, turns within the first two minutes, well above room temperature.
    EXPECT_GT(trace.turning_point_time, 20);
    EXPECT_LT(trace.turning_point_time, 120);
    EXPECT_GT(trace.turning_point_bt, 50);
    EXPECT_LT(trace.turning_point_bt, 130);
    // First crack where the seed put it, after a roast of believable length.
    ASSERT_GT(trace.first_crack_time, 0);
    // This checks the model's own first crack threshold for seed 7, not the probe reading at the
    // crack.
    EXPECT_GE(model.first_crack_temperature(), 196.0);
    EXPECT_LE(model.first_crack_temperature(), 205.0);
    // The bounds are in seconds after the charge, between 6 and 14 minutes.
    EXPECT_GT(trace.first_crack_time, 6 * 60);
    EXPECT_LT(trace.first_crack_time, 14 * 60);
}

TEST(SimThermalModel, DropCoolsTheBeansAndTheBurnerDrivesTheDrumAir)
{
    ThermalModel model(3);
    roast(model);
    const double at_drop = model.bean_probe();
    model.drop();
    auto controls = roasting_controls();
    controls.cooling = true;
    model.set_controls(controls);
    // One step of 240 s, not many small ones. The last test shows that step length barely changes
    // the result.
    model.step(240.0);
    EXPECT_LT(model.bean_probe(), 50.0);
    EXPECT_GT(at_drop, 190.0);

    // Less burner, cooler drum air.
    ThermalModel hot(1), cool(1);
    auto low = roasting_controls();
    low.burner = 30;
    hot.set_controls(roasting_controls());
    cool.set_controls(low);
    hot.step(600.0);
    cool.step(600.0);
    // Both models share seed 1 and differ only in burner setting. After 600 s without a charge,
    // their drum air must differ by more than 50 degrees.
    EXPECT_GT(hot.drum_air(), cool.drum_air() + 50.0);
}

TEST(SimThermalModel, SameSeedSameRunAndStepLengthHardlyMatters)
{
    ThermalModel a(42), b(42), fine(42);
    // The seed alone fixes the first crack temperature, before any step is taken.
    EXPECT_EQ(a.first_crack_temperature(), b.first_crack_temperature());
    for (auto *model : {&a, &b, &fine})
        model->set_controls(roasting_controls());
    a.step(300.0);
    b.step(300.0);
    // 3000 steps of 0.1 s cover the same 300 s as the single step. The drum air may then differ by
    // at most 1.0.
    for (int i = 0; i < 3000; ++i)
        fine.step(0.1);
    // Same seed and same step give exactly the same bean reading, compared with no tolerance.
    EXPECT_EQ(a.readings().bt, b.readings().bt);
    EXPECT_NEAR(a.drum_air(), fine.drum_air(), 1.0);
    // Different seeds must give different thresholds.
    EXPECT_NE(ThermalModel(1).first_crack_temperature(), ThermalModel(2).first_crack_temperature());
}
