/*
 * Writes roast data to disk in two forms: an Artisan log from JSON text, and a CSV of one stored
 * batch's curve. `export_alog` first confirms the payload parses as JSON, then converts it to
 * Python-literal text and writes it atomically, picking a fresh name through `free_path` when
 * asked to keep an existing file. `export_csv` reads `data_points_json` for one session while
 * holding the database lock, and `curve_csv` lays that out as a fixed seven-column table before
 * the same atomic write. Each result is returned as a response struct that `to_json` turns into an
 * object.
 */
#include "logs/log_export.h"

#include "db/db_connection.h"
#include "logs/atomic_file.h"
#include "logs/python_literal.h"

#include <sqlite3.h>

#include <charconv>

namespace quelvane {

namespace {

// `csv_columns` must equal the number of fields in this header, because `curve_csv` writes exactly
// that many cells per row whatever a point holds.
constexpr std::string_view csv_header = "timestamp,bt,et,ror,power,airflow,drum_speed\n";
constexpr std::size_t csv_columns = 7;

// A stored JSON column: an array, or text holding one (possibly encoded twice); else empty.
Json read_stored_array(std::string_view text)
{
    // Parsing without exceptions: bad text yields a value that is neither a string nor an array,
    // so it ends as an empty array. For example, the text "\"[[1,2]]\"" parses to the string
    // "[[1,2]]", which the second parse turns into an array.
    Json value = Json::parse(text, nullptr, false);
    if (value.is_string())
        value = Json::parse(value.get<std::string>(), nullptr, false);
    return value.is_array() ? value : Json::array();
}

void append_number(std::string &out, double value)
{
    char buffer[32];
    // Without a format argument, `to_chars` writes the shortest text that reads back as the same
    // double. 32 bytes hold any such form.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);  // shortest round trip
    out.append(buffer, result.ptr);
}

}  // namespace

void to_json(Json &json, const ExportAlogResponse &response)
{
    json = Json::object();
    json["success"] = response.success;
    json["path"] = response.path;
    json["file_size"] = response.file_size;
}

void to_json(Json &json, const ExportCsvResponse &response)
{
    json = Json::object();
    json["success"] = response.success;
    json["path"] = response.path;
    json["row_count"] = response.row_count;
}

namespace {

/// `path`, or the first of "stem_2.ext", "stem_3.ext", … that does not exist yet.
std::filesystem::path free_path(const std::filesystem::path &path)
{
    // Through the error_code overload, an existence check that cannot be made counts as "does not
    // exist", so that name is used.
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return path;
    // There is no upper bound. The loop ends at the first name that is free.
    for (int counter = 2;; ++counter) {
        auto candidate = path;
        // Stem and extension split at the last dot. "log.alog" gives "log_2.alog", then
        // "log_3.alog", and "a.tar.gz" gives "a.tar_2.gz".
        candidate.replace_filename(path.stem().string() + "_" + std::to_string(counter) + path.extension().string());
        if (!std::filesystem::exists(candidate, error))
            return candidate;
    }
}

}  // namespace

Result<ExportAlogResponse> export_alog(std::string_view payload, const std::filesystem::path &requested,
                                       ExistingFile existing)
{
    // The name is settled before directories are created, so `keep` only looks at files already
    // present.
    const std::filesystem::path path = existing == ExistingFile::keep ? free_path(requested) : requested;
    if (path.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (error)
            return AppError::export_("Cannot create directory: " + error.message());
    }
    try {
        // This parse is only a check and its value is discarded. The conversion below works on the
        // original text, and a parse error returns before any file is touched.
        [[maybe_unused]] const auto parsed = nlohmann::json::parse(payload);
    } catch (const Json::exception &error) {
        return AppError::export_(std::string("Invalid JSON payload: ") + error.what());
    }
    if (const auto error = write_file_atomically(path, json_to_python_repr(payload)))
        return AppError::export_("Cannot write .alog to " + path.string() + ": " + error.message());
    std::error_code error;
    // The size reported is that of the file on disk, i.e. of the Python-literal text rather than
    // of `payload`.
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return AppError::export_("Cannot read file metadata: " + error.message());
    return ExportAlogResponse{true, path.string(), size};
}

std::string curve_csv(std::string_view data_points_json, std::uint64_t &rows)
{
    const Json points = read_stored_array(data_points_json);
    std::string out(csv_header);
    // The reserve is a guess of about 48 bytes per row. It only affects allocation.
    out.reserve(csv_header.size() + points.size() * 48);
    // The count is reset here, so the caller's earlier value never leaks into the result.
    rows = 0;
    for (const auto &point : points) {
        // An entry that is not an array writes no line and is not counted.
        if (!point.is_array())
            continue;
        for (std::size_t column = 0; column < csv_columns; ++column) {
            if (column > 0)
                out.push_back(',');
            // Short points leave empty cells, elements past the seventh are dropped, and a
            // non-number gives an empty cell. For example, [12.5, 180, null] gives
            // "12.5,180,,,,,".
            if (column < point.size() && point[column].is_number())
                append_number(out, point[column].get<double>());
        }
        out.push_back('\n');
        ++rows;
    }
    return out;
}

Result<ExportCsvResponse> export_csv(DbConnection &db, const std::string &session_id, const std::filesystem::path &path)
{
    struct Stored
    {
        bool found = false;
        std::string points;
    };
    // `Stored` tells a missing row (`found` false) apart from a row whose column is NULL (found,
    // `points` empty). A failing SQLite step propagates as a `SqliteFailure`.
    auto stored = db.with_lock([&](SqliteConnection &connection) -> Result<Stored, SqliteFailure> {
        QV_TRY_ASSIGN(auto statement, connection.prepare("SELECT data_points_json FROM roast_sessions WHERE id = ?1"));
        QV_TRY(statement.bind_text(1, session_id));
        QV_TRY_ASSIGN(const bool row, statement.step());
        Stored result;
        result.found = row;
        // A NULL column leaves `points` empty. Empty text does not parse, so `curve_csv` then
        // produces just the header with zero rows.
        if (row && statement.column_type(0) != SQLITE_NULL)
            result.points = std::string(statement.column_text(0));
        return result;
    });
    if (!stored.ok())
        return AppError::export_("Cannot read session " + session_id + ": " + stored.error().message);
    if (!stored->found)
        return AppError::export_("Session not found: " + session_id);

    std::uint64_t rows = 0;
    const std::string csv = curve_csv(stored->points, rows);
    if (const auto error = write_file_atomically(path, csv))
        return AppError::export_("Cannot write CSV to " + path.string() + ": " + error.message());
    return ExportCsvResponse{true, path.string(), rows};
}

}  // namespace quelvane
