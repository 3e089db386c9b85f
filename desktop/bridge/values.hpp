#pragma once

// The application's side of the core's byte form: every value the core
// answers is read with the core's own codec under the application's rules
// (any flag byte but 0 is true, ill-formed UTF-8 becomes U+FFFD), and a
// refusal becomes the binding error of its kind. The generated converters
// (converters.hpp) add, per record and enumeration, a hash over every field
// and a debug form in which secrets stay hidden.

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ffi/wire_types.hpp"
#include "core/security/secret_string.hpp"
#include "desktop/bridge/binding_error.hpp"

namespace mw::bridge {

template <class T>
using Lifted = std::expected<T, BindingInternalError>;

// The binding error for the reader's last refusal.
[[nodiscard]] BindingInternalError refusal_of(const ffi::WireReader& reader) noexcept;

// Reads, writes, lifts a whole answer and lowers a whole argument of type T.
template <class T>
struct Converter {
  static Lifted<T> read(ffi::WireReader& reader) {
    auto value = ffi::Wire<T>::read(reader);
    if (!value) return std::unexpected(refusal_of(reader));
    return std::move(*value);
  }
  // Fails only for a text or sequence too long for its int32 length.
  static Lifted<void> write(const T& value, ffi::WireWriter& writer) {
    if (auto written = ffi::Wire<T>::write(writer, value); !written) {
      return std::unexpected(BindingInternalError(BindingFault::argumentTooLong));
    }
    return {};
  }
  static Lifted<T> lift(std::string_view bytes) {
    ffi::WireReader reader(bytes, ffi::WireRules::application);
    auto value = read(reader);
    if (!value) return value;
    if (!reader.finish()) return std::unexpected(BindingInternalError(BindingFault::incompleteData));
    return value;
  }
  static Lifted<std::string> lower(const T& value) {
    ffi::WireWriter writer;
    if (auto written = write(value, writer); !written) return std::unexpected(std::move(written.error()));
    return writer.take();
  }
};

// A text that is a whole answer or argument crosses without its length.
[[nodiscard]] std::string lift_text(std::string_view bytes);
// Whether `text` may cross as a whole argument (at most 2,147,483,647
// bytes); checked without a copy, so a secret leaves none behind.
[[nodiscard]] Lifted<void> check_whole_text(std::string_view text);

// ---- hashing ----------------------------------------------------------------

// FNV-1a over what is fed; equal values feed the same bytes.
class Hasher {
 public:
  void bytes(std::string_view data) noexcept {
    for (const char c : data) {
      state_ ^= static_cast<unsigned char>(c);
      state_ *= 0x100000001b3ULL;
    }
  }
  void number(std::uint64_t value) noexcept {
    std::array<char, 8> big_endian{};
    for (std::size_t i = 0; i < big_endian.size(); ++i) {
      big_endian[i] = static_cast<char>((value >> (56 - 8 * i)) & 0xFF);
    }
    bytes(std::string_view(big_endian.data(), big_endian.size()));
  }
  [[nodiscard]] std::size_t value() const noexcept { return static_cast<std::size_t>(state_); }

 private:
  std::uint64_t state_ = 0xcbf29ce484222325ULL;
};

// Specialised for every record and enumeration in converters.hpp.
template <class T>
struct Hashing;

inline void feed_value(Hasher& h, bool value) noexcept { h.number(value ? 1 : 0); }
template <std::integral Number>
void feed_value(Hasher& h, Number value) noexcept {
  h.number(static_cast<std::uint64_t>(value));
}
// Equal values hash alike: both zeros feed 0.
inline void feed_value(Hasher& h, double value) noexcept {
  h.number(value == 0.0 ? 0 : std::bit_cast<std::uint64_t>(value));
}
inline void feed_value(Hasher& h, const std::string& value) noexcept {
  h.number(value.size());
  h.bytes(value);
}
inline void feed_value(Hasher& h, const SecretString& value) noexcept {
  h.number(value.expose().size());
  h.bytes(value.expose());
}
template <class T>
  requires requires(Hasher& h, const T& v) { Hashing<T>::feed(h, v); }
void feed_value(Hasher& h, const T& value) {
  Hashing<T>::feed(h, value);
}
template <class T>
void feed_value(Hasher& h, const std::optional<T>& value) {
  h.number(value ? 1 : 0);
  if (value) feed_value(h, *value);
}
template <class T>
void feed_value(Hasher& h, const std::vector<T>& values) {
  h.number(values.size());
  for (const T& value : values) feed_value(h, value);
}

template <class T>
[[nodiscard]] std::size_t hash_of(const T& value) {
  Hasher h;
  feed_value(h, value);
  return h.value();
}

// ---- debug forms -------------------------------------------------------------

// Specialised for every record and enumeration in converters.hpp.
template <class T>
struct Debugging;

void append_debug(std::string& out, const std::string& value);
inline void append_debug(std::string& out, const SecretString&) { out += "<redacted>"; }
inline void append_debug(std::string& out, bool value) { out += value ? "true" : "false"; }
template <std::integral Number>
void append_debug(std::string& out, Number value) {
  out += std::to_string(value);
}
void append_debug(std::string& out, double value);
template <class T>
  requires requires(std::string& out, const T& v) { Debugging<T>::append(out, v); }
void append_debug(std::string& out, const T& value) {
  Debugging<T>::append(out, value);
}
template <class T>
void append_debug(std::string& out, const std::optional<T>& value) {
  if (!value) {
    out += "none";
    return;
  }
  append_debug(out, *value);
}
template <class T>
void append_debug(std::string& out, const std::vector<T>& values) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    append_debug(out, values[i]);
  }
  out += ']';
}
// One `name: value` of a record's debug form, after a comma unless first.
template <class T>
void append_field(std::string& out, std::string_view name, const T& value, bool first) {
  if (!first) out += ", ";
  out += name;
  out += ": ";
  append_debug(out, value);
}

// For logs and test failures: `FfiNote { id: "…", … }`, a secret as
// <redacted>.
template <class T>
[[nodiscard]] std::string debug_text(const T& value) {
  std::string out;
  append_debug(out, value);
  return out;
}

}  // namespace mw::bridge
