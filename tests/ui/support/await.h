#pragma once

#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <optional>
#include <type_traits>

namespace quelvane::ui::test {

/// Runs the event loop until `task` has finished and answers its value (which, unlike with
/// QCoro::waitFor, need not be default-constructible).
template <class T>
T wait(QCoro::Task<T> task)
{
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(std::move(task));
    } else {
        std::optional<T> result;
        QEventLoop loop;
        auto runner = [](QCoro::Task<T> inner, std::optional<T> &out, QEventLoop &done) -> QCoro::Task<void> {
            out.emplace(co_await std::move(inner));
            done.quit();
        }(std::move(task), result, loop);
        if (!result)
            loop.exec();
        return std::move(*result);
    }
}

}  // namespace quelvane::ui::test
