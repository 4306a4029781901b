#pragma once

#include "lib/json.h"
#include "lib/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace quelvane {

class DbConnection;

struct ExportAlogResponse
{
    bool success = true;
    std::string path;
    std::uint64_t file_size = 0;
};

struct ExportCsvResponse
{
    bool success = true;
    std::string path;
    std::uint64_t row_count = 0;
};

void to_json(Json &json, const ExportAlogResponse &response);
void to_json(Json &json, const ExportCsvResponse &response);

/// What `export_alog` does when a file of that name exists.
enum class ExistingFile { replace, keep };

/// Writes `payload` (a log object as JSON text) to `path` as an Artisan log in Python-literal form,
/// creating missing directories. An earlier file is replaced, or with `ExistingFile::keep` left alone
/// and the log written beside it as "name_2.alog", "name_3.alog", …; the response names the file
/// written.
Result<ExportAlogResponse> export_alog(std::string_view payload, const std::filesystem::path &path,
                                       ExistingFile existing = ExistingFile::replace);

/// The CSV text of a stored curve (`data_points_json`): a header line, then one row per point with
/// time stamp, BT, ET, RoR, power, airflow and drum speed; a missing value is an empty cell.
/// `rows` receives the number of rows.
std::string curve_csv(std::string_view data_points_json, std::uint64_t &rows);

/// Writes the stored curve of batch `session_id` to `path` as CSV.
Result<ExportCsvResponse> export_csv(DbConnection &db, const std::string &session_id,
                                     const std::filesystem::path &path);

}  // namespace quelvane
