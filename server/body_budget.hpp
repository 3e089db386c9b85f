#pragma once

// The bytes of request bodies still arriving, over every connection of a
// server, so that many connections together cannot hold more memory than
// one server should: a body that would pass the budget is refused, and the
// client may send it again once others are done.
//
// Thread-safe: connections on every serving thread take and give back.

#include <atomic>
#include <cstddef>

namespace mw::server {

inline constexpr std::size_t held_bodies_limit = 64 * 1'048'576;

class BodyBudget {
 public:
  explicit BodyBudget(std::size_t limit = held_bodies_limit) : limit_(limit) {}

  // Takes `bytes`, unless that would pass the limit; whether it took them.
  [[nodiscard]] bool take(std::size_t bytes) {
    std::size_t held = held_.load(std::memory_order_relaxed);
    do {
      if (bytes > limit_ - held) return false;
    } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    return true;
  }

  // Gives back bytes taken before.
  void give_back(std::size_t bytes) { held_.fetch_sub(bytes, std::memory_order_relaxed); }

  [[nodiscard]] bool exhausted() const { return held_.load(std::memory_order_relaxed) >= limit_; }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> held_{0};
};

}  // namespace mw::server
