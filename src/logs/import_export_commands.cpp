/*
 * Registers the import and export commands. Each handler decodes its request, hands the file work
 * to the blocking thread pool and waits for the result there. A thrown exception becomes an import
 * or export error instead of escaping. The decoders read camelCase request fields, and
 * keepExisting is the only optional one.
 */
#include "logs/import_export_commands.h"

#include "lib/command_registry.h"
#include "lib/thread_pool.h"
#include "logs/artisan_import.h"
#include "logs/log_export.h"
#include "logs/roast_log_export.h"

#include <chrono>

namespace quelvane {

namespace {

struct ImportArtisanRequest
{
    std::string path;
};

struct ExportAlogRequest
{
    std::string payload;
    std::string path;
    /// Leave a file of that name alone and write beside it (automatic export of every roast).
    bool keep_existing = false;
};

struct ExportCsvRequest
{
    std::string session_id;
    std::string path;
};

/// Runs `work` on the blocking pool and waits for it; a task that ends by an exception fails with
/// "Task join error: …" of the given kind.
template <class Work>
auto run_blocking(ThreadPool &pool, AppError (*make_error)(std::string), Work work) -> decltype(work())
{
    // future.get rethrows whatever the task threw, and the catch blocks below turn it into an
    // error value of the chosen kind.
    auto future = pool.submit(std::move(work));
    try {
        return future.get();
    } catch (const std::exception &error) {
        return make_error(std::string("Task join error: ") + error.what());
    } catch (...) {
        return make_error("Task join error: unknown failure");
    }
}

}  // namespace

template <>
struct Decoder<ImportArtisanRequest>
{
    static ImportArtisanRequest decode(const Json &value)
    {
        expect_object(value, "struct ImportArtisanRequest");
        return {field<std::string>(value, "path")};
    }
};

template <>
struct Decoder<ExportAlogRequest>
{
    static ExportAlogRequest decode(const Json &value)
    {
        expect_object(value, "struct ExportAlogRequest");
        // keepExisting may be omitted and then means replace.
        return {field<std::string>(value, "payload"), field<std::string>(value, "path"),
                field_or<bool>(value, "keepExisting", false)};
    }
};

template <>
struct Decoder<RoastLogExport>
{
    // No object check here; the whole shape is left to roast_log_export_from_json.
    static RoastLogExport decode(const Json &value) { return roast_log_export_from_json(value); }
};

template <>
struct Decoder<ExportCsvRequest>
{
    static ExportCsvRequest decode(const Json &value)
    {
        expect_object(value, "struct ExportCsvRequest");
        return {field<std::string>(value, "sessionId"), field<std::string>(value, "path")};
    }
};

void register_import_export_commands(CommandRegistry &registry, ThreadPool &blocking)
{
    // The pool is captured by reference, so it must outlive every call of these handlers.
    registry.add<ImportArtisanRequest>(
        "import_artisan", {"request"}, [&blocking](ImportArtisanRequest request) -> Result<ImportArtisanResponse> {
            // The path is moved into the task, which owns it while it runs on the pool.
            return run_blocking(blocking, &AppError::import, [path = std::move(request.path)] {
                return import_artisan_file(path);
            });
        });

    registry.add<ExportAlogRequest>(
        "export_alog", {"request"}, [&blocking](ExportAlogRequest request) -> Result<ExportAlogResponse> {
            return run_blocking(blocking, &AppError::export_, [request = std::move(request)] {
                // keepExisting picks ExistingFile::keep, otherwise the file at path is replaced.
                return export_alog(request.payload, request.path,
                                   request.keep_existing ? ExistingFile::keep : ExistingFile::replace);
            });
        });

    // The automatic export after a save: the log is built here from the roast, named by the time.
    registry.add<RoastLogExport>(
        "export_roast_alog", {"request"}, [&blocking](RoastLogExport roast) -> Result<ExportAlogResponse> {
            // The time is taken when the command arrives, before the task is queued, and it gives
            // the file its name.
            const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
            return run_blocking(blocking, &AppError::export_,
                                [roast = std::move(roast), now] { return export_roast_log(roast, now); });
        });
}

void register_csv_export_command(CommandRegistry &registry, ThreadPool &blocking, std::shared_ptr<DbConnection> db)
{
    registry.add<ExportCsvRequest>(
        "export_csv", {"request"}, [&blocking, db](ExportCsvRequest request) -> Result<ExportCsvResponse> {
            // The task holds its own shared_ptr copy, keeping the connection alive until the
            // export finishes.
            return run_blocking(blocking, &AppError::export_, [db, request = std::move(request)] {
                return export_csv(*db, request.session_id, request.path);
            });
        });
}

}  // namespace quelvane
