// The profile store and trigger repository over a real database file.
#include "stores/profile_store.h"
#include "stores/trigger_repository.h"
#include "support/await.h"
#include "support/library_fixture.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

using test::wait;

// Each test gets a ProfileStore over the fixture's database client and clock; make and trigger
// build the rows that the tests then reload, edit and copy.
class ProfileStoreTest : public test::LibraryFixture
{
protected:
    // Creates the profile through the store and waits for the write. On failure it records a
    // non-fatal failure with the store's message and returns the unsaved draft, so the caller
    // still gets a Profile.
    Profile make(const QString &name)
    {
        Profile draft;
        draft.name = name;
        // The save-after-failed-read test below shows that the store refuses a profile whose
        // content is readFailed, so drafts say their curve and schedule are fully loaded.
        draft.content = ProfileContent::loaded;
        draft.setpoints = SetpointSchedule::parse(Json{{"burner_set", {{{"time", 0}, {"value", 60}}, {{"time", 120}, {"value", 80}}}}});
        // The first point leaves all three optional fields empty and the second fills two of them,
        // so the round trip covers both empty and set values.
        draft.curvePoints = {{0, 200, std::nullopt, std::nullopt, std::nullopt}, {60, 150, 12.5, 70, std::nullopt}};
        auto created = wait(store.createProfile(draft));
        EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error().message.toStdString());
        return created.ok() ? created.value() : draft;
    }

    // Builds an unsaved trigger with fixed condition and action ids. The deep-copy check at the
    // end of the file relies on duplicate giving the copy's condition a new id.
    ProfileTrigger trigger(const std::string &name)
    {
        ProfileTrigger t;
        t.name = name;
        t.conditions.push_back({"c1", "time", "gte", "01:00"});
        t.actions.push_back({"a1", "burner_set", 70, false, 0});
        return t;
    }

    // Built from the fixture's members, so the fixture's client and clock must exist before the
    // test body runs.
    ProfileStore store{client.get(), clock};
};

// The list is read in two queries; a profile created or deleted between them must neither vanish
// from the list nor come back with the read (the editor cannot open a profile the list lost).
TEST_F(ProfileStoreTest, ACreateOrDeleteDuringAReloadOfTheListIsKept)
{
    const Profile kept = make(QStringLiteral("Kept"));
    const Profile gone = make(QStringLiteral("Gone"));
    // The reload is started before the create and the delete and is awaited last, so both writes
    // land while the two list queries are in flight.
    auto reload = store.loadProfiles();
    Profile draft;
    draft.name = QStringLiteral("New");
    draft.content = ProfileContent::loaded;
    auto created = store.createProfile(draft);
    auto deleted = store.deleteProfile(gone.id);
    const auto made = wait(std::move(created));
    ASSERT_TRUE(made.ok());
    ASSERT_TRUE(wait(std::move(deleted)).ok());
    wait(std::move(reload));

    QStringList names;
    for (const Profile &profile : store.profiles())
        names << profile.name;
    // New sits before Kept, and Gone, deleted during the reload, does not come back from the read.
    EXPECT_EQ(names, (QStringList{QStringLiteral("New"), QStringLiteral("Kept")}));
    EXPECT_TRUE(store.find(made.value().id).has_value());
    EXPECT_TRUE(store.find(kept.id).has_value());
}

TEST_F(ProfileStoreTest, ListCountsTriggersAndKeepsTheSyncTimeApartFromTheUpdateTime)
{
    const Profile a = make(QStringLiteral("Kenya"));
    const Profile b = make(QStringLiteral("Brazil"));
    TriggerRepository triggers(client.get(), store, clock);
    ASSERT_TRUE(wait(triggers.load(a.id)).ok());
    ASSERT_TRUE(wait(triggers.create(trigger("one"))).ok());
    ASSERT_TRUE(wait(triggers.create(trigger("two"))).ok());
    // The count is already 2 with no reload, because the repository's creates update the store's
    // listed profile.
    EXPECT_EQ(store.find(a.id)->triggerCount, 2) << "a trigger change updates the list's count";
    // The time is written in SQL's space-separated form; the reloaded profile gives it back in ISO
    // form with a T and a trailing Z.
    run("UPDATE roast_profiles SET synced_at = '2026-01-02 03:04:05' WHERE id = '" + b.id.toStdString() + "'");

    wait(store.loadProfiles());
    ASSERT_EQ(store.profiles().size(), 2);
    const Profile reloaded_a = *store.find(a.id);
    const Profile reloaded_b = *store.find(b.id);
    EXPECT_EQ(reloaded_a.triggerCount, 2) << "the number of triggers, not of curve points";
    EXPECT_EQ(reloaded_b.triggerCount, 0);
    // Profile a was touched by two trigger writes and still has no sync time.
    EXPECT_FALSE(reloaded_a.syncedAt);
    EXPECT_EQ(reloaded_b.syncedAt, QStringLiteral("2026-01-02T03:04:05Z"));
}

TEST_F(ProfileStoreTest, ContentRoundTripsAndReadsDoubleEncodedColumns)
{
    const Profile created = make(QStringLiteral("Kenya"));
    wait(store.loadProfiles());
    auto opened = wait(store.loadProfileContent(created.id));
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.value().curvePoints, created.curvePoints);
    EXPECT_EQ(setpoints_json(opened.value().setpoints), setpoints_json(created.setpoints));
    EXPECT_EQ(opened.value().events, ProfileEvents::defaults());

    // Older rows hold the JSON as a string of JSON.
    const std::string twice = Json(Json{{"air_set", {{{"time", 30}, {"value", 45}}}}}.dump()).dump();
    run("UPDATE roast_profiles SET setpoints_json = '" + twice + "', events_json = 'not json', updated_at = "
        "'2026-03-02T00:00:00.000Z' WHERE id = '" + created.id.toStdString() + "'");
    wait(store.loadProfiles());
    opened = wait(store.loadProfileContent(created.id));
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(setpoints_json(opened.value().setpoints), (Json{{"air_set", {{{"time", 30}, {"value", 45}}}}}));
    // An events column that does not parse yields the default events instead of failing the read.
    EXPECT_EQ(opened.value().events, ProfileEvents::defaults());
}

TEST_F(ProfileStoreTest, ASaveAfterAFailedCurveReadIsRefusedAndTheStoredCurveStays)
{
    const Profile created = make(QStringLiteral("Kenya"));
    // Snapshot of both content columns, compared after the refused save.
    const Json stored_before = select("SELECT curve_points_json, setpoints_json FROM roast_profiles");
    wait(store.loadProfiles());
    // Renaming the column makes the content read fail; it is renamed back before the save, so the
    // refusal comes from the readFailed mark and not from the missing column.
    run("ALTER TABLE roast_profiles RENAME COLUMN curve_points_json TO curve_points_hidden");
    auto opened = wait(store.loadProfileContent(created.id));
    EXPECT_FALSE(opened.ok());
    run("ALTER TABLE roast_profiles RENAME COLUMN curve_points_hidden TO curve_points_json");

    Profile edited = *store.find(created.id);
    EXPECT_EQ(edited.content, ProfileContent::readFailed);
    edited.name = QStringLiteral("Kenya AA");
    EXPECT_FALSE(wait(store.updateProfile(edited)).ok());
    EXPECT_EQ(select("SELECT curve_points_json, setpoints_json FROM roast_profiles"), stored_before);
}

TEST_F(ProfileStoreTest, DuplicateCopiesContentAndTriggersInOneWrite)
{
    const Profile source = make(QStringLiteral("Kenya"));
    TriggerRepository triggers(client.get(), store, clock);
    ASSERT_TRUE(wait(triggers.load(source.id)).ok());
    ASSERT_TRUE(wait(triggers.create(trigger("first"))).ok());
    ASSERT_TRUE(wait(triggers.create(trigger("second"))).ok());
    wait(store.loadProfiles());

    auto copy = wait(store.duplicateProfile(source.id));
    ASSERT_TRUE(copy.ok()) << copy.error().message.toStdString();
    EXPECT_EQ(copy.value().name, QStringLiteral("Kenya (copy)"));
    const Json copied = select("SELECT name, display_order FROM profile_triggers WHERE profile_id = '"
                               + copy.value().id.toStdString() + "' ORDER BY display_order");
    // Both triggers are copied with their display orders 0 and 1 kept.
    EXPECT_EQ(copied, (Json{{{"display_order", 0}, {"name", "first"}}, {{"display_order", 1}, {"name", "second"}}}));
    EXPECT_EQ(select("SELECT curve_points_json FROM roast_profiles WHERE id = '" + copy.value().id.toStdString() + "'"),
              select("SELECT curve_points_json FROM roast_profiles WHERE id = '" + source.id.toStdString() + "'"));

    // A trigger that cannot be copied leaves no half-made copy behind.
    run("CREATE TRIGGER refuse_copy BEFORE INSERT ON profile_triggers WHEN NEW.name = 'second' "
        "AND NEW.profile_id <> '" + source.id.toStdString() + "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(wait(store.duplicateProfile(source.id)).ok());
    // The source plus the first copy: the failed duplicate left no profile row, so its writes were
    // undone together.
    EXPECT_EQ(select("SELECT COUNT(*) AS n FROM roast_profiles")[0]["n"], 2);
}

TEST_F(ProfileStoreTest, TriggerChangesKeepTheirOrderAndTouchTheProfile)
{
    const Profile profile = make(QStringLiteral("Kenya"));
    TriggerRepository triggers(client.get(), store, clock);
    ASSERT_TRUE(wait(triggers.load(profile.id)).ok());
    for (const char *name : {"a", "b", "c"})
        ASSERT_TRUE(wait(triggers.create(trigger(name))).ok());
    // Moving the clock on makes the profile's touched update time differ from its creation time.
    now = now.addSecs(60);
    // Moving index 2 to 0 turns a, b, c into c, a, b.
    ASSERT_TRUE(wait(triggers.move(2, 0)).ok());
    // Index 1 is a; its copy is added at the end with order 3.
    const auto copied = wait(triggers.duplicate(QString::fromStdString(triggers.triggers()[1].id)));
    ASSERT_TRUE(copied.ok());
    // Index 2 is b; removing it leaves orders 0, 1 and 3, because the other triggers are not
    // renumbered.
    ASSERT_TRUE(wait(triggers.remove(QString::fromStdString(triggers.triggers()[2].id))).ok());

    EXPECT_EQ(select("SELECT name, display_order FROM profile_triggers ORDER BY display_order"),
              (Json{{{"display_order", 0}, {"name", "c"}}, {{"display_order", 1}, {"name", "a"}},
                    {{"display_order", 3}, {"name", "a (copy)"}}}));
    // The expected value is the update time after the sixty-second advance, so the trigger writes
    // touched the profile.
    EXPECT_EQ(select("SELECT updated_at FROM roast_profiles")[0]["updated_at"], "2026-03-01T08:31:00.250Z");
    TriggerRepository reloaded(client.get(), store, clock);
    ASSERT_TRUE(wait(reloaded.load(profile.id)).ok());
    ASSERT_EQ(reloaded.triggers().size(), 3U);
    EXPECT_EQ(reloaded.triggers()[2].actions[0].action, "burner_set");
    // Entry 2 is the copy of entry 1, so different condition ids show the copy got its own ids.
    EXPECT_NE(reloaded.triggers()[2].conditions[0].id, reloaded.triggers()[1].conditions[0].id) << "a deep copy";
}

}  // namespace
}  // namespace quelvane::ui
