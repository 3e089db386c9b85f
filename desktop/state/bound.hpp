#pragma once

// A coroutine bound to a QObject's lifetime: `co_await bound(self, work)`
// resumes it after `work` only while `self` lives. When the object is gone
// by then, the coroutine ends right there as a `co_return` would: its task
// answers what the object's absence answers (nothing, or `gone`), whoever
// awaits the task is resumed with that, and the frame goes with its locals
// (with the task that holds it, or at once when nothing does).
//
// The work resumes a small relay coroutine in place of the bound one, on
// the thread it would have resumed it on; the relay looks at the object
// first. The end is the task's own: when the task is awaited, its final
// step is run by hand with the answer set; when nobody awaits it yet, the
// frame is resumed to unwind its body to its real end (by a private
// exception, which no `catch` of ours takes), so that an await made later
// finds it done, and the answer replaces the exception before any awaiter
// reads it.

#include <QCoro/QCoroTask>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace mw::state {

namespace bound_detail {

// The answer of a coroutine without a result once its object is gone.
struct Nothing {};

// Thrown through a bound coroutine's body to end it; never caught there.
struct Unwind {};

template <class Promise>
struct TaskResult : std::false_type {};
template <class T>
struct TaskResult<QCoro::detail::TaskPromise<T>> : std::true_type {
  using type = T;
};

// A coroutine run once when resumed, which frees itself when done.
struct Relay {
  struct promise_type {
    Relay get_return_object() noexcept { return Relay{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    std::suspend_never final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    [[noreturn]] void unhandled_exception() const noexcept { std::terminate(); }
  };
  std::coroutine_handle<promise_type> handle;
};

// What `co_await awaitable` in a QCoro task would wait on.
template <class A>
decltype(auto) awaiter_of(A& awaitable) {
  if constexpr (QCoro::detail::has_member_operator_coawait<A&>) {
    return awaitable.operator co_await();
  } else if constexpr (QCoro::detail::has_nonmember_operator_coawait<A&>) {
    return operator co_await(awaitable);
  } else if constexpr (QCoro::detail::has_await_methods<A&>) {
    return (awaitable);
  } else {
    return QCoro::detail::awaiter_type_t<std::remove_cvref_t<A>>{awaitable};
  }
}

template <class Promise, class Gone>
void answer(Promise& promise, Gone&& gone) {
  using Result = typename TaskResult<Promise>::type;
  if constexpr (std::is_same_v<std::remove_cvref_t<Gone>, Nothing>) {
    static_assert(std::is_void_v<Result>, "a task with a result says what it answers once its object is gone");
    // Outside any handler this clears the exception the body ended with.
    promise.unhandled_exception();
  } else {
    static_assert(std::is_constructible_v<Result, Gone>, "the answer once the object is gone is the task's result");
    promise.return_value(std::forward<Gone>(gone));
  }
}

template <class Object, class Awaitable, class Gone>
class [[nodiscard]] Bound {
 public:
  Bound(const QPointer<Object>& self, Awaitable&& awaitable, Gone gone)
      : self_(self), awaitable_(std::forward<Awaitable>(awaitable)), gone_(std::move(gone)) {}
  // The compiler may move it into the frame before it is awaited; the
  // awaiter, which may point into it, is made only then.
  Bound(Bound&&) = default;
  Bound& operator=(Bound&&) = delete;
  ~Bound() {
    if (relay_) relay_.destroy();
  }

  bool await_ready() {
    if constexpr (by_reference) {
      awaiter_ = &awaiter_of(awaitable_);
    } else {
      awaiter_.emplace(awaiter_of(awaitable_));
    }
    done_at_once_ = awaiter().await_ready();
    return done_at_once_ && self_;
  }

  // True: stays suspended (or is gone already).
  template <class Promise>
  bool await_suspend(std::coroutine_handle<Promise> awaiting) {
    static_assert(TaskResult<Promise>::value, "bound() is awaited in a QCoro::Task");
    awaiting_ = awaiting;
    end_ = &end_as_gone<Promise>;
    // Done at once, and the object went with it.
    if (done_at_once_) return !end_(*this);
    relay_ = relay(this).handle;
    using Suspends = decltype(awaiter().await_suspend(relay_));
    if constexpr (std::is_void_v<Suspends>) {
      awaiter().await_suspend(relay_);
      return true;
    } else {
      static_assert(std::is_same_v<Suspends, bool>);
      if (awaiter().await_suspend(relay_)) return true;
      std::exchange(relay_, {}).destroy();
      return !self_ && !end_(*this);
    }
  }

  decltype(auto) await_resume() {
    if (unwind_) throw Unwind{};
    return awaiter().await_resume();
  }

 private:
  using Made = decltype(awaiter_of(std::declval<std::remove_reference_t<Awaitable>&>()));
  using Awaiter = std::remove_reference_t<Made>;
  static constexpr bool by_reference = std::is_reference_v<Made>;

  Awaiter& awaiter() { return *awaiter_; }

  static Relay relay(Bound* bound) {
    bound->relay_ = {};
    const std::coroutine_handle<> awaiting = bound->awaiting_;
    if (bound->self_ || bound->end_(*bound)) awaiting.resume();
    co_return;
  }

  // Run by the task's final step before it frees the frame.
  template <class Promise>
  static Relay settle(std::coroutine_handle<Promise> ended, Gone gone) {
    answer(ended.promise(), std::move(gone));
    co_return;
  }

  // True when the frame is to be resumed, to unwind; otherwise it may be
  // gone already, `bound` with it.
  template <class Promise>
  static bool end_as_gone(Bound& bound) {
    auto awaiting = std::coroutine_handle<Promise>::from_address(bound.awaiting_.address());
    auto& promise = awaiting.promise();
    if (!promise.hasAwaitingCoroutine()) {
      promise.addAwaitingCoroutine(settle(awaiting, std::move(bound.gone_)).handle);
      bound.unwind_ = true;
      return true;
    }
    answer(promise, std::move(bound.gone_));
    promise.final_suspend().await_suspend(awaiting);
    return false;
  }

  QPointer<Object> self_;
  Awaitable awaitable_;
  Gone gone_;
  std::conditional_t<by_reference, Awaiter*, std::optional<Awaiter>> awaiter_{};
  bool done_at_once_ = false;
  bool unwind_ = false;
  std::coroutine_handle<> awaiting_;
  std::coroutine_handle<> relay_;
  bool (*end_)(Bound&) = nullptr;
};

}  // namespace bound_detail

// In a QCoro::Task<void>: the coroutine goes on after `awaitable` only while
// `self` lives.
template <class Object, class Awaitable>
auto bound(const QPointer<Object>& self, Awaitable&& awaitable) {
  return bound_detail::Bound<Object, Awaitable, bound_detail::Nothing>(self, std::forward<Awaitable>(awaitable), {});
}

// In a QCoro::Task<T>: once `self` is gone, the task answers `gone`.
template <class Object, class Awaitable, class Gone>
auto bound(const QPointer<Object>& self, Awaitable&& awaitable, Gone gone) {
  return bound_detail::Bound<Object, Awaitable, Gone>(self, std::forward<Awaitable>(awaitable), std::move(gone));
}

}  // namespace mw::state
