#pragma once

#include "lib/json.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace quelvane {

/// The ten kinds of back-end failure, in declaration order.
enum class ErrorKind { Serial, Database, AiEngine, Import, Export, Io, Json, Sqlite, Auth, Network };

/// A failure reported by SQLite: its result code and its own message.
struct SqliteFailure
{
    int code = 0;
    std::string message;
};

/// The one error type of the back end. A command's failure reaches its caller as `display()`.
///
/// Message kinds are built with the named constructors; file-system, JSON and SQLite library errors
/// convert implicitly so that a failing library call can be passed on unchanged.
class AppError
{
public:
    static AppError serial(std::string message) { return {ErrorKind::Serial, std::move(message)}; }
    static AppError database(std::string message) { return {ErrorKind::Database, std::move(message)}; }
    static AppError ai_engine(std::string message) { return {ErrorKind::AiEngine, std::move(message)}; }
    static AppError import(std::string message) { return {ErrorKind::Import, std::move(message)}; }
    static AppError export_(std::string message) { return {ErrorKind::Export, std::move(message)}; }
    static AppError auth(std::string message) { return {ErrorKind::Auth, std::move(message)}; }
    static AppError network(std::string message) { return {ErrorKind::Network, std::move(message)}; }

    AppError(std::error_code io_error);                            // NOLINT(google-explicit-constructor)
    AppError(const std::filesystem::filesystem_error &io_error);   // NOLINT(google-explicit-constructor)
    AppError(const nlohmann::json::exception &json_error);        // NOLINT(google-explicit-constructor)
    AppError(SqliteFailure sqlite_error);                          // NOLINT(google-explicit-constructor)

    ErrorKind kind() const { return m_kind; }
    /// The payload's own text: the message, or the wrapped library error's text.
    const std::string &message() const { return m_message; }

    /// "Database error: Execute failed: …": what every caller of a command sees.
    std::string display() const;
    /// The display text as one JSON string.
    Json to_json() const;
    /// `Database("Execute failed: …")`; only the start-up failure message uses it.
    std::string debug() const;

private:
    AppError(ErrorKind kind, std::string message) : m_kind(kind), m_message(std::move(message)) {}

    ErrorKind m_kind;
    std::string m_message;
    int m_library_code = 0;  // errno value of an Io error, result code of a Sqlite error
};

std::string_view kind_name(ErrorKind kind);

}  // namespace quelvane
