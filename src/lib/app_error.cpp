/*
 * Turns an AppError into text in three forms. display puts a prefix for the error's kind before
 * the message, and to_json wraps that same text as one JSON string. debug shows the kind name with
 * the quoted message, adding the library code for Io, Json and Sqlite errors. The converting
 * constructors copy a library error's message and numeric code into the matching kind.
 */
#include "lib/app_error.h"

namespace quelvane {

namespace {

std::string_view display_prefix(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Serial: return "Serial error: ";
    case ErrorKind::Database: return "Database error: ";
    case ErrorKind::AiEngine: return "AI engine error: ";
    case ErrorKind::Import: return "Import error: ";
    case ErrorKind::Export: return "Export error: ";
    case ErrorKind::Io: return "IO error: ";
    case ErrorKind::Json: return "Serialization error: ";
    case ErrorKind::Sqlite: return "SQLite error: ";
    case ErrorKind::Auth: return "Auth error: ";
    case ErrorKind::Network: return "Network error: ";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "Error: ";
}

// Only quotes and backslashes are escaped, so a"b becomes "a\"b"; control characters pass through
// unchanged.
std::string debug_quoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char c : text) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace

std::string_view kind_name(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Serial: return "Serial";
    case ErrorKind::Database: return "Database";
    case ErrorKind::AiEngine: return "AiEngine";
    case ErrorKind::Import: return "Import";
    case ErrorKind::Export: return "Export";
    case ErrorKind::Io: return "Io";
    case ErrorKind::Json: return "Json";
    case ErrorKind::Sqlite: return "Sqlite";
    case ErrorKind::Auth: return "Auth";
    case ErrorKind::Network: return "Network";
    }
    // Same fallback as display_prefix for a value that names no enumerator.
    return "Unknown";
}

// The message is the error code's own text, and value() keeps its number for debug().
AppError::AppError(std::error_code io_error)
    : m_kind(ErrorKind::Io), m_message(io_error.message()), m_library_code(io_error.value())
{
}

// Only the code is used, so the paths named in the exception's what() text do not reach the
// message.
AppError::AppError(const std::filesystem::filesystem_error &io_error) : AppError(io_error.code()) {}

// id is the JSON library's exception number, for example 101 for a parse error.
AppError::AppError(const nlohmann::json::exception &json_error)
    : m_kind(ErrorKind::Json), m_message(json_error.what()), m_library_code(json_error.id)
{
}

// Taken by value so the message can be moved in rather than copied.
AppError::AppError(SqliteFailure sqlite_error)
    : m_kind(ErrorKind::Sqlite), m_message(std::move(sqlite_error.message)), m_library_code(sqlite_error.code)
{
}

std::string AppError::display() const
{
    std::string text(display_prefix(m_kind));
    text += m_message;
    return text;
}

Json AppError::to_json() const
{
    return display();
}

std::string AppError::debug() const
{
    std::string text(kind_name(m_kind));
    switch (m_kind) {
    case ErrorKind::Io:
    case ErrorKind::Json:
    case ErrorKind::Sqlite:
        // wrapped library errors show their code beside their text
        text += "(Error { code: " + std::to_string(m_library_code) + ", message: " + debug_quoted(m_message) + " })";
        break;
    default:
        // A message-only error reads, for example, Database("Execute failed: …").
        text += "(" + debug_quoted(m_message) + ")";
        break;
    }
    return text;
}

}  // namespace quelvane
