#pragma once

#include "support/TestTime.h"

#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

// Runs a coroutine to its end on the current event loop, for at most timeoutMs (as long as this run needs it,
// see TestTime.h).
// Answers the task's value (true for a void task), or nothing when the time ran out.
// Never use a bare QCoro::waitFor in tests: it has no time limit.
namespace testsupport::detail {

template<typename T> using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

template<typename T> struct TaskState
{
    std::optional<Stored<T>> result;
    QEventLoop *loop = nullptr;
};

// The state is shared, so a task that outlives its time limit finishes harmlessly later.
template<typename T> QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<TaskState<T>> state)
{
    if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        state->result.emplace(true);
    } else {
        state->result.emplace(co_await std::move(task));
    }
    if (state->loop)
        state->loop->quit();
}

} // namespace testsupport::detail

template<typename T> std::optional<testsupport::detail::Stored<T>> runTask(QCoro::Task<T> task, int timeoutMs = 30000)
{
    auto state = std::make_shared<testsupport::detail::TaskState<T>>();
    auto driver = testsupport::detail::drive<T>(std::move(task), state);
    if (!state->result) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(testtime::scaledMs(timeoutMs), &loop, &QEventLoop::quit);
        loop.exec();
        state->loop = nullptr;
    }
    return state->result;
}
