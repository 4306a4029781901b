#pragma once

#include <string>
#include <string_view>

namespace quelvane {

// Artisan writes its logs as the printed form of a Python dictionary. These transforms move text
// between that form and JSON character by character, without building a syntax tree. None of them
// fails: whether the output parses is for the next step to find out.

/// Python literal → JSON text: single- and double-quoted strings become JSON strings (Python-only
/// escapes such as \' and \x41 translated), `True`/`False`/`None` become `true`/`false`/`null`,
/// tuples become arrays, `nan` and `inf` become `null`, a `u` string prefix is dropped.
std::string python_repr_to_json(std::string_view text);

/// The Python string whose opening quote is at byte `pos`, appended to `out` as a JSON string the
/// way `python_repr_to_json` converts it; returns the byte position after its closing quote (the
/// end of `text` when it has none).
std::size_t python_string_to_json(std::string_view text, std::size_t pos, std::string &out);

/// JSON text → Python literal: strings in single quotes, `true`/`false`/`null` as
/// `True`/`False`/`None`.
std::string json_to_python_repr(std::string_view text);

/// Replaces the six-character text of a \uXXXX escape by the character it names; everything else,
/// including incomplete escapes and lone surrogates, stays as it is.
std::string decode_unicode_escapes(std::string_view text);

}  // namespace quelvane
