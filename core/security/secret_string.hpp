#pragma once

// A text that must never reach a log line, an error text or a debug form:
// tokens, passwords, keys. Its memory is wiped when it is released or
// replaced. The only way to read it is `expose()`, so every use stands out.

#include <string>
#include <string_view>

namespace mw {

class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string value) noexcept : value_(std::move(value)) {}
  // A copy of `text` made straight into the secret's own buffer, with no
  // temporary string on the way; the caller wipes its own buffer.
  [[nodiscard]] static SecretString copy_of(std::string_view text);
  SecretString(const SecretString& other) : value_(other.value_) {}
  SecretString(SecretString&& other) noexcept : value_(std::move(other.value_)) { other.wipe(); }
  SecretString& operator=(const SecretString& other);
  SecretString& operator=(SecretString&& other) noexcept;
  ~SecretString() { wipe(); }

  std::string_view expose() const noexcept { return value_; }
  bool empty() const noexcept { return value_.empty(); }

  // Constant-time in the length of the shorter text.
  friend bool operator==(const SecretString& a, const SecretString& b) noexcept;

 private:
  void wipe() noexcept;
  std::string value_;
};

}  // namespace mw
