#pragma once

#include "lib/app_error.h"

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace quelvane {

/// A value or the error that prevented it. Failures are values in this code base: every fallible
/// back-end operation returns a `Result`, and nothing throws across the command boundary.
template <class T, class E = AppError>
class [[nodiscard]] Result
{
    static_assert(!std::is_same_v<std::decay_t<T>, std::decay_t<E>>, "value and error types must differ");

public:
    using value_type = T;

    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
    Result(E error) : m_state(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

    /// Library errors that convert into `E` (a file-system, JSON or SQLite error) pass on unchanged.
    template <class U>
        requires(!std::is_same_v<std::decay_t<U>, E> && !std::is_same_v<std::decay_t<U>, T>
                 && std::is_constructible_v<E, U &&> && !std::is_constructible_v<T, U &&>)
    Result(U &&error) : m_state(std::in_place_index<1>, E(std::forward<U>(error)))  // NOLINT(google-explicit-constructor)
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &value() & { assert(ok()); return std::get<0>(m_state); }
    const T &value() const & { assert(ok()); return std::get<0>(m_state); }
    T &&value() && { assert(ok()); return std::get<0>(std::move(m_state)); }

    const E &error() const & { assert(!ok()); return std::get<1>(m_state); }
    E &&error() && { assert(!ok()); return std::get<1>(std::move(m_state)); }

    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }

    template <class U>
    T value_or(U &&fallback) const & { return ok() ? value() : static_cast<T>(std::forward<U>(fallback)); }

private:
    std::variant<T, E> m_state;
};

template <class E>
class [[nodiscard]] Result<void, E>
{
public:
    using value_type = void;

    Result() = default;
    Result(E error) : m_error(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    template <class U>
        requires(!std::is_same_v<std::decay_t<U>, E> && std::is_constructible_v<E, U &&>)
    Result(U &&error) : m_error(E(std::forward<U>(error)))  // NOLINT(google-explicit-constructor)
    {
    }

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }

    const E &error() const & { assert(!ok()); return *m_error; }
    E &&error() && { assert(!ok()); return std::move(*m_error); }

private:
    std::optional<E> m_error;
};

}  // namespace quelvane

/// Evaluates a `Result` expression and returns its error from the enclosing function on failure.
#define QV_TRY(expr)                                      \
    do {                                                  \
        auto qv_try_result_ = (expr);                     \
        if (!qv_try_result_.ok())                         \
            return std::move(qv_try_result_).error();     \
    } while (false)

#define QV_CONCAT_INNER(a, b) a##b
#define QV_CONCAT(a, b) QV_CONCAT_INNER(a, b)

/// `QV_TRY_ASSIGN(auto rows, query(...));` declares `rows` from a successful result, or returns the error.
#define QV_TRY_ASSIGN(decl, expr) QV_TRY_ASSIGN_IMPL(QV_CONCAT(qv_try_result_, __LINE__), decl, expr)
#define QV_TRY_ASSIGN_IMPL(tmp, decl, expr)       \
    auto tmp = (expr);                            \
    if (!tmp.ok())                                \
        return std::move(tmp).error();            \
    decl = std::move(tmp).value()
