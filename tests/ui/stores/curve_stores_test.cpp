/*
 * Tests the two overlay-curve stores. BackgroundCurveStore keeps its curve, visibility, opacity
 * and series flags in LocalStorage, which sits in a temporary directory, so a second instance over
 * the same storage reads back what the first wrote. ReferenceCurveStore is built with no storage
 * and holds a curve and a visibility flag.
 */
#include "services/local_storage.h"
#include "stores/background_curve_store.h"
#include "stores/reference_curve_store.h"
#include "support/temp_dir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

// Three points with every field set, so an equality check after reload covers the series, the drop
// time and the metadata.
OverlayCurve small_curve()
{
    OverlayCurve curve;
    curve.id = "c-1";
    curve.name = "Guji";
    curve.timeSeries = {0, 2, 4};
    curve.btSeries = {200, 190, 185};
    curve.etSeries = {230, 228, 226};
    curve.dropTime = 4;
    curve.metadata.pointCount = 3;
    curve.metadata.weight = 2.2;
    curve.metadata.weightUnit = "lb";
    return curve;
}

class BackgroundCurveStoreTest : public ::testing::Test
{
protected:
    quelvane::test::TempDir dir;
    LocalStorage storage{QString::fromStdString(dir.path().string())};
};

TEST_F(BackgroundCurveStoreTest, TheNextStartShowsTheSameBackgroundWithItsSettings)
{
    {
        BackgroundCurveStore store(storage);
        EXPECT_FALSE(store.curve());
        EXPECT_TRUE(store.isVisible());
        EXPECT_EQ(store.opacity(), 0.5);
        QSignalSpy changed(&store, &BackgroundCurveStore::changed);
        store.loadCurve(small_curve());
        store.toggleVisibility();
        store.setOpacity(1.7);
        store.setSeries(QStringLiteral("btRor"), true);
        // Five calls give only four change signals, because the unknown series name is ignored;
        // the 1.7 opacity above is clamped to 1.0.
        store.setSeries(QStringLiteral("nonsense"), true);
        EXPECT_EQ(changed.count(), 4);
        EXPECT_EQ(store.opacity(), 1.0);
    }
    // A new store over the same storage reads back what the destroyed one wrote.
    BackgroundCurveStore reopened(storage);
    EXPECT_EQ(reopened.curve(), small_curve());
    EXPECT_FALSE(reopened.isVisible());
    EXPECT_EQ(reopened.opacity(), 1.0);
    EXPECT_TRUE(reopened.series().shows(QStringLiteral("btRor")));
    EXPECT_TRUE(reopened.series().shows(QStringLiteral("bt")));
    EXPECT_FALSE(reopened.series().shows(QStringLiteral("drum")));

    // Loading a curve makes it visible again, even though the stored setting was hidden.
    reopened.loadCurve(small_curve());  // a new curve is shown
    EXPECT_TRUE(reopened.isVisible());
    reopened.setOpacity(-1);
    EXPECT_EQ(reopened.opacity(), 0.0);
    reopened.removeCurve();
    EXPECT_FALSE(BackgroundCurveStore(storage).curve());
}

TEST_F(BackgroundCurveStoreTest, AnUnreadableStoredCurveLeavesTheRestOfTheRecord)
{
    // timeSeries has two entries but btSeries has one, so the curve is rejected while visibility,
    // opacity and series flags still load.
    Json stored{{"curve", {{"timeSeries", {0, 1}}, {"btSeries", {1}}, {"etSeries", {1, 2}}}},
                {"isVisible", false},
                {"opacity", 0.3},
                {"series", {{"et", false}}}};
    ASSERT_TRUE(storage.set(BackgroundCurveStore::storage_key, stored));
    BackgroundCurveStore store(storage);
    EXPECT_FALSE(store.curve());
    EXPECT_FALSE(store.isVisible());
    EXPECT_EQ(store.opacity(), 0.3);
    EXPECT_FALSE(store.series().shows(QStringLiteral("et")));
}

TEST(ReferenceCurveStore, ALoadedCurveShowsAsTheSettingSaysAndTheNextStartsVisible)
{
    ReferenceCurveStore store;
    // Passing false hides the loaded curve; removing it resets visibility to shown for the next
    // curve.
    store.loadCurve(small_curve(), false);
    EXPECT_TRUE(store.referenceCurve());
    EXPECT_FALSE(store.isVisible());
    store.toggleVisibility();
    EXPECT_TRUE(store.isVisible());
    store.loadCurve(small_curve(), false);
    store.removeCurve();
    EXPECT_FALSE(store.referenceCurve());
    EXPECT_TRUE(store.isVisible());
}

}  // namespace
}  // namespace quelvane::ui
