#pragma once

// A growing text that may hold secrets: a response body as it arrives, a
// request body written with its tokens. It grows by hand, copying into a
// larger buffer and wiping the old one, so no reallocation leaves an unwiped
// copy behind; everything it held is wiped when it is released. It cannot be
// copied. `take` hands the text over as a SecretString.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/security/secret_string.hpp"

namespace mw {

class SecretBuffer {
 public:
  SecretBuffer() = default;
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;
  ~SecretBuffer() { wipe(); }

  // Room for at least `capacity` bytes in all, so that appends up to it do
  // not move the text.
  void reserve(std::size_t capacity);
  void append(const char* data, std::size_t length);
  void append(std::string_view text) { append(text.data(), text.size()); }
  void push_back(char c) { append(&c, 1); }

  std::size_t size() const noexcept { return size_; }
  std::string_view view() const noexcept { return std::string_view(bytes_).substr(0, size_); }

  // The text as a secret; the buffer is empty and wiped afterwards.
  [[nodiscard]] SecretString take();

 private:
  void wipe() noexcept;

  std::string bytes_;  // always sized to its capacity; the text is its first size_ bytes
  std::size_t size_ = 0;
};

}  // namespace mw
