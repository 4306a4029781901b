/*
 * Checks the three text forms of AppError: display puts a kind prefix before the message, the JSON
 * form is that display text as one JSON string, and the debug form wraps a quoted, escaped payload
 * in the kind's name. It also checks that std::error_code, SqliteFailure, nlohmann::json
 * exceptions and std::filesystem errors convert into AppError implicitly, and which ErrorKind each
 * one gets.
 */
#include "lib/app_error.h"
#include "lib/result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace quelvane {
namespace {

TEST(AppError, DisplayTextCarriesTheKindPrefixOfEveryKind)
{
    struct Case
    {
        AppError error;
        const char *display;
    };
    // The table mixes named constructors with implicit conversions from std::error_code and
    // SqliteFailure, each paired with its full display text.
    const Case cases[] = {
        {AppError::serial("x"), "Serial error: x"},
        {AppError::database("x"), "Database error: x"},
        {AppError::ai_engine("x"), "AI engine error: x"},
        {AppError::import("x"), "Import error: x"},
        {AppError::export_("x"), "Export error: x"},
        {std::make_error_code(std::errc::permission_denied), "IO error: Permission denied"},
        {SqliteFailure{1, "no such table: t"}, "SQLite error: no such table: t"},
        {AppError::auth("x"), "Auth error: x"},
        {AppError::network("x"), "Network error: x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.error.display(), c.display);
}

TEST(AppError, EmptyMessageStillShowsThePrefix)
{
    // An empty message still yields the prefix and its trailing space, so the text is never empty.
    EXPECT_EQ(AppError::serial("").display(), "Serial error: ");
}

TEST(AppError, JsonFormIsOneStringWithQuotesEscaped)
{
    const auto error = AppError::database(R"(Execute failed: near "SELEC": syntax error)");
    // to_json gives one JSON string, not an object; parsing its dump returns display() unchanged,
    // so the escaped quotes survive a round trip.
    const Json json = error.to_json();
    ASSERT_TRUE(json.is_string());
    EXPECT_EQ(json.dump(), R"("Database error: Execute failed: near \"SELEC\": syntax error")");
    EXPECT_EQ(Json::parse(json.dump()).get<std::string>(), error.display());
}

TEST(AppError, IoErrorForAMissingFileShowsTheSystemText)
{
    std::error_code code;
    (void)std::filesystem::file_size("/nonexistent/quelvane/file", code);
    const AppError error = code;
    EXPECT_EQ(error.kind(), ErrorKind::Io);
    // The expected text is built from strerror, so the test follows the C library's own wording
    // for ENOENT.
    EXPECT_EQ(error.display(), std::string("IO error: ") + std::strerror(ENOENT));
}

TEST(AppError, LibraryErrorsConvertImplicitly)
{
    const auto failing_parse = []() -> Result<Json> {
        try {
            return Json::parse("{not json");
        } catch (const nlohmann::json::exception &e) {
            // Returning the caught exception relies on its implicit conversion to AppError; the
            // kind is Json while the display prefix reads Serialization error.
            return e;
        }
    };
    const auto result = failing_parse();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ErrorKind::Json);
    EXPECT_TRUE(result.error().display().starts_with("Serialization error: "));

    const auto failing_file = []() -> Result<void> {
        try {
            (void)std::filesystem::file_size("/nonexistent/quelvane/file");
        } catch (const std::filesystem::filesystem_error &e) {
            return e;
        }
        return {};
    };
    // A filesystem_error converts to the Io kind, the same kind a plain std::error_code gets.
    EXPECT_EQ(failing_file().error().kind(), ErrorKind::Io);
}

TEST(AppError, DebugFormQuotesAndEscapesStringPayloads)
{
    // Quotes and backslashes in the message come out escaped, and a SqliteFailure shows its code
    // and message as named fields.
    EXPECT_EQ(AppError::database(R"(Migration 001 failed: bad "x" \ y)").debug(),
              R"(Database("Migration 001 failed: bad \"x\" \\ y"))");
    EXPECT_EQ(AppError(SqliteFailure{14, "unable to open database file"}).debug(),
              R"(Sqlite(Error { code: 14, message: "unable to open database file" }))");
}

}  // namespace
}  // namespace quelvane
