#pragma once

// A value behind a mutex that remembers when a holder failed: an exception
// that left while the value was held marks it poisoned for good. The value
// stays usable; each later access can tell, and the logged form says so
// with "<NAME> mutex poisoned, recovering" at every access.

#include <spdlog/spdlog.h>

#include <exception>
#include <mutex>
#include <string_view>
#include <utility>

namespace mw::platform {

template <class T>
class Guarded {
 public:
  class Access {
   public:
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    ~Access() {
      if (std::uncaught_exceptions() > exceptions_) owner_.poisoned_ = true;
    }

    T& operator*() noexcept { return owner_.value_; }
    T* operator->() noexcept { return &owner_.value_; }
    // Whether a holder before this one failed.
    [[nodiscard]] bool poisoned() const noexcept { return was_poisoned_; }

   private:
    friend class Guarded;
    explicit Access(Guarded& owner)
        : owner_(owner), lock_(owner.mutex_), was_poisoned_(owner.poisoned_), exceptions_(std::uncaught_exceptions()) {}
    Access(Guarded& owner, std::string_view name, std::string_view what) : Access(owner) {
      if (was_poisoned_) spdlog::warn("{}{}", name, what);
    }

    Guarded& owner_;
    std::unique_lock<std::mutex> lock_;
    bool was_poisoned_;
    int exceptions_;
  };

  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  [[nodiscard]] Access lock() { return Access(*this); }

  // lock(), with the warning "<name><what>" when a holder had failed.
  [[nodiscard]] Access lock_logged(std::string_view name, std::string_view what = " mutex poisoned, recovering") {
    return Access(*this, name, what);
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  T value_;
};

}  // namespace mw::platform
