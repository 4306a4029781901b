#pragma once

#include <memory>

namespace quelvane {

class CommandRegistry;
class DbConnection;
class ThreadPool;

/// `import_artisan` and `export_alog`; their file work runs on `blocking`.
void register_import_export_commands(CommandRegistry &registry, ThreadPool &blocking);

/// `export_csv`, which reads the stored batch through `db`.
void register_csv_export_command(CommandRegistry &registry, ThreadPool &blocking, std::shared_ptr<DbConnection> db);

}  // namespace quelvane
