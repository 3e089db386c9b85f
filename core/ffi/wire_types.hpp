/*
 * Picks a type's byte form at compile time: each specialisation pairs a static write and read over
 * the writer's and reader's methods. The optional and vector forms call Wire for their element
 * type, so nested types compose: a vector of optional texts is a count, then a tag for each
 * element and the text where present. read_whole and write_whole handle a buffer that holds
 * exactly one value.
 */
#pragma once

// `Wire<T>` reads and writes one value of type T in the boundary's byte form;
// the generated records specialise it for themselves, field by field.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ffi/wire.hpp"
#include "core/security/secret_string.hpp"

namespace mw::ffi {

// Left undefined, so a type without a specialisation fails to compile.
template <class T>
struct Wire;

template <>
struct Wire<std::string> {
  static WireResult write(WireWriter& w, const std::string& v) { return w.text(v); }
  static WireRead<std::string> read(WireReader& r) { return r.text(); }
};

template <>
struct Wire<SecretString> {
  // The same bytes as a plain string's, so either type reads what the other wrote.
  static WireResult write(WireWriter& w, const SecretString& v) { return w.text(v.expose()); }
  static WireRead<SecretString> read(WireReader& r) {
    auto text = r.text();
    if (!text) return std::unexpected(std::move(text.error()));
    return SecretString(std::move(*text));
  }
};

template <>
struct Wire<bool> {
  static WireResult write(WireWriter& w, bool v) {
    w.flag(v);
    return {};
  }
  static WireRead<bool> read(WireReader& r) { return r.flag(); }
};

// `method` names both the writer's and the reader's function. Writing a number cannot be refused,
// so write returns success just to fit the common signature.
#define MW_FFI_WIRE_NUMBER(Type, method)                       \
  template <>                                                  \
  struct Wire<Type> {                                          \
    static WireResult write(WireWriter& w, Type v) {           \
      w.method(v);                                             \
      return {};                                               \
    }                                                          \
    static WireRead<Type> read(WireReader& r) { return r.method(); } \
  };
MW_FFI_WIRE_NUMBER(std::uint8_t, u8)
MW_FFI_WIRE_NUMBER(std::uint16_t, u16)
MW_FFI_WIRE_NUMBER(std::uint32_t, u32)
MW_FFI_WIRE_NUMBER(std::int64_t, i64)
MW_FFI_WIRE_NUMBER(std::uint64_t, u64)
MW_FFI_WIRE_NUMBER(double, f64)
#undef MW_FFI_WIRE_NUMBER

template <class T>
struct Wire<std::optional<T>> {
  static WireResult write(WireWriter& w, const std::optional<T>& v) {
    return write_optional(w, v, [](WireWriter& out, const T& x) { return Wire<T>::write(out, x); });
  }
  static WireRead<std::optional<T>> read(WireReader& r) {
    return read_optional<T>(r, [](WireReader& in) { return Wire<T>::read(in); });
  }
};

template <class T>
struct Wire<std::vector<T>> {
  static WireResult write(WireWriter& w, const std::vector<T>& v) {
    return write_sequence(w, v, [](WireWriter& out, const T& x) { return Wire<T>::write(out, x); });
  }
  static WireRead<std::vector<T>> read(WireReader& r) {
    return read_sequence<T>(r, [](WireReader& in) { return Wire<T>::read(in); });
  }
};

// A whole value: every byte of `bytes` read, none left over.
template <class T>
WireRead<T> read_whole(std::string_view bytes) {
  // Takes the default core rules, so a flag byte of 2 is refused here.
  WireReader reader(bytes);
  auto value = Wire<T>::read(reader);
  if (!value) return value;
  // A uint32 read from five bytes succeeds above and is refused here, with one byte left.
  if (auto finished = reader.finish(); !finished) return std::unexpected(std::move(finished.error()));
  return value;
}

template <class T>
WireRead<std::string> write_whole(const T& value) {
  WireWriter writer;
  // A sequence that fails midway has already appended its count and earlier elements; they go away
  // with the local writer.
  if (auto written = Wire<T>::write(writer, value); !written) return std::unexpected(std::move(written.error()));
  return writer.take();
}

}  // namespace mw::ffi
