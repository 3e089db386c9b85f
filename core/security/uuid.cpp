#include "core/security/uuid.hpp"

#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace mw::security {

namespace {

using Bytes = std::array<std::uint8_t, 16>;

void random_fill(std::uint8_t* data, int size) {
  // A failing system random source leaves no safe way to make an id.
  if (RAND_bytes(data, size) != 1) std::abort();
}

std::string format(const Bytes& b) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 0x0f];
  }
  return out;
}

void set_version(Bytes& b, std::uint8_t version) {
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | (version << 4));
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
}

}  // namespace

std::string generate_uuid_v4() {
  Bytes b{};
  random_fill(b.data(), static_cast<int>(b.size()));
  set_version(b, 4);
  return format(b);
}

std::string generate_uuid_v7(std::chrono::system_clock::time_point now) {
  // Within one millisecond a 12-bit counter in the random part keeps ids in
  // creation order.
  static std::mutex mutex;
  static std::uint64_t last_millis = 0;
  static std::uint16_t counter = 0;

  Bytes b{};
  random_fill(b.data(), static_cast<int>(b.size()));
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Before 1970 there are no milliseconds to count; the id then orders by
  // the counter alone.
  std::uint64_t millis = since_epoch < 0 ? 0 : static_cast<std::uint64_t>(since_epoch);
  std::uint16_t sequence = 0;
  {
    std::lock_guard lock(mutex);
    if (millis <= last_millis) {
      millis = last_millis;
      if (++counter > 0x0fff) {
        ++millis;
        counter = 0;
      }
    } else {
      counter = static_cast<std::uint16_t>(b[6] << 8 | b[7]) & 0x07ff;
    }
    last_millis = millis;
    // Read here: outside the lock another thread's id may already have
    // moved the counter on.
    sequence = counter;
  }
  for (int i = 0; i < 6; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(millis >> (40 - 8 * i));
  b[6] = static_cast<std::uint8_t>(sequence >> 8);
  b[7] = static_cast<std::uint8_t>(sequence & 0xff);
  set_version(b, 7);
  return format(b);
}

}  // namespace mw::security
