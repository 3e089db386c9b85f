#pragma once

// The index of tracked files by path and by note id, as back ends receive
// it: a shared handle guarded by a read/write lock. The index itself is
// built with the file watcher; the back-end interface only passes it on.

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace mw {

class FileIndex;

// A value that several threads share: any number of readers, or one writer.
template <class T>
class RwLocked {
 public:
  template <class... Args>
  explicit RwLocked(Args&&... args) : value_(std::forward<Args>(args)...) {}

  template <class F>
  decltype(auto) read(F&& f) const {
    std::shared_lock lock(mutex_);
    return std::forward<F>(f)(static_cast<const T&>(value_));
  }
  template <class F>
  decltype(auto) write(F&& f) {
    std::unique_lock lock(mutex_);
    return std::forward<F>(f)(value_);
  }

 private:
  mutable std::shared_mutex mutex_;
  T value_;
};

// Absent (null) when a back end has no index.
using FileIndexHandle = std::shared_ptr<RwLocked<FileIndex>>;

}  // namespace mw
