/*
 * Tests SyncOwner, which records in the library database the single account allowed to sync it. A
 * first claim wins, repeating the owner's claim succeeds, and other or empty ids are refused. The
 * owner survives a new SyncOwner object, two claims racing on the event loop leave one winner, and
 * a missing table refuses every claim.
 */
#include "sync/sync_owner.h"

#include "support/await.h"
#include "support/library_fixture.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

using SyncOwnerTest = test::LibraryFixture;

TEST_F(SyncOwnerTest, FirstAccountClaimsTheLibraryAndOthersAreRefused)
{
    SyncOwner owner(*client);
    EXPECT_EQ(test::wait(owner.owner()), QString()) << "a fresh library belongs to nobody";

    EXPECT_TRUE(test::wait(owner.claim(QStringLiteral("user-a"))));
    EXPECT_TRUE(test::wait(owner.claim(QStringLiteral("user-a")))) << "claiming again is harmless";
    EXPECT_FALSE(test::wait(owner.claim(QStringLiteral("user-b"))));
    EXPECT_FALSE(test::wait(owner.claim(QString()))) << "no account, no claim";
    EXPECT_EQ(test::wait(owner.owner()), QStringLiteral("user-a"));

    // The owner lives in the database, not in the object: a new one (a restart) still refuses B.
    SyncOwner after_restart(*client);
    EXPECT_FALSE(test::wait(after_restart.claim(QStringLiteral("user-b"))));
    const Json rows = select("SELECT user_id, claimed_at FROM sync_owner");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["user_id"], "user-a");
    // The claim time is stored as UTC text ending in Z.
    EXPECT_TRUE(rows[0]["claimed_at"].get<std::string>().ends_with("Z"));
}

TEST_F(SyncOwnerTest, ClaimsRacingOnTheEventLoopLeaveExactlyOneOwner)
{
    SyncOwner owner(*client);
    // Both claims start before either is awaited, so they run interleaved on the event loop.
    auto a = owner.claim(QStringLiteral("user-a"));
    auto b = owner.claim(QStringLiteral("user-b"));
    const bool a_won = test::wait(std::move(a));
    const bool b_won = test::wait(std::move(b));
    EXPECT_NE(a_won, b_won);
    EXPECT_EQ(test::wait(owner.owner()), a_won ? QStringLiteral("user-a") : QStringLiteral("user-b"));
}

TEST_F(SyncOwnerTest, AnUnreadableOwnerRefuses)
{
    // With the table gone the owner cannot be read, so the claim is refused and owner() gives an
    // empty id.
    run("DROP TABLE sync_owner");
    SyncOwner owner(*client);
    EXPECT_FALSE(test::wait(owner.claim(QStringLiteral("user-a"))));
    EXPECT_EQ(test::wait(owner.owner()), QString());
}

}  // namespace
}  // namespace quelvane::ui
