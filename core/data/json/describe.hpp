#pragma once

// The one place a record or an enumeration lists its JSON form.
//
// A record names its fields once, in declaration order, with MW_RECORD; an
// enumeration names its values with MW_ENUM. Writing, reading (from JSON
// text and from buffered values), debug forms and text forms all come from
// these lists.
//
//   MW_RECORD(Directory,
//             MW_FIELD(id),
//             MW_FIELD(sort_order, json::defaulted));
//
// A field's presence follows from its type and flags:
//   - plain type: required;
//   - std::optional: absent or null read as none; in the array form its
//     value must still be there;
//   - `defaulted`: absent reads as the member's default initializer; in the
//     array form it may be left off the end; null fails unless the type is
//     std::optional.
// Its write mode: always, `skip_if_none` (only when the optional holds a
// value), `never_written`, or `not_on_wire` (neither written nor read).
// `redacted` hides the value in debug forms. `usize` names an unsigned count
// "usize" in reading failures instead of its width. MW_FIELD_ALIAS gives a field a
// second key it is read under (never written; both keys together are a
// repeated field).
//
// A field of type SecretString (or an optional or list of them) is a secret:
// a record that holds one is read from a wiped tape straight into the
// secret's own wiped buffer, shown as <redacted> in debug forms, and written
// only when the caller asks for secrets (json::to_compact_with_secrets, into
// wiped memory); every other writer leaves the field out.
//
// MW_STRICT_RECORD declares a record that refuses keys it does not know
// ("unknown field `x`, expected one of `a`, `b`"), where MW_RECORD skips
// them. MW_OBJECT_RECORD declares one read from a JSON object only: its
// array form fails as any other non-object ("expected struct <name>"), as
// the hosted backend's rows and replies require.

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

namespace mw::json {

template <class T>
struct Tag {
  using type = T;
};

inline constexpr unsigned defaulted = 1u << 0;
inline constexpr unsigned skip_if_none = 1u << 1;
inline constexpr unsigned never_written = 1u << 2;
// Kept in memory only: never written, and its key is unknown when read.
inline constexpr unsigned not_on_wire = 1u << 3;
// Shown as <redacted> in debug forms (a secret that must still be written).
inline constexpr unsigned redacted = 1u << 4;
// An unsigned count (a size, a number of lines): failures expect "usize".
inline constexpr unsigned usize = 1u << 5;

template <class C, class M>
struct Field {
  using Class = C;
  using Member = M;
  std::string_view name;
  M C::*member;
  unsigned flags;
  std::string_view alias;  // empty: none
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view name, M C::*member, unsigned flags = 0) {
  return Field<C, M>{name, member, flags, {}};
}

template <class C, class M>
constexpr Field<C, M> aliased_field(std::string_view name, std::string_view alias, M C::*member, unsigned flags = 0) {
  return Field<C, M>{name, member, flags, alias};
}

template <class... F>
struct RecordDesc {
  // The name in expectation texts: "struct <name>".
  std::string_view name;
  std::tuple<F...> fields;
  bool strict = false;        // unknown keys fail the read
  bool objects_only = false;  // the array form fails the read
  static constexpr std::size_t size = sizeof...(F);
};

template <class... F>
RecordDesc(std::string_view, std::tuple<F...>) -> RecordDesc<F...>;
template <class... F>
RecordDesc(std::string_view, std::tuple<F...>, bool) -> RecordDesc<F...>;
template <class... F>
RecordDesc(std::string_view, std::tuple<F...>, bool, bool) -> RecordDesc<F...>;

template <class E>
struct EnumEntry {
  E value;
  std::string_view name;  // the variant name, also the display name
  std::string_view json;  // serialised form
  std::string_view text;  // text form kept by the stores
};

template <class E, std::size_t N>
struct EnumDesc {
  std::string_view name;
  // Prefix of the text parse's error ("unknown note origin: ").
  std::string_view parse_error;
  std::array<EnumEntry<E>, N> entries;
};

template <class E, std::size_t N>
constexpr EnumDesc<E, N> make_enum(std::string_view name, std::string_view parse_error,
                                   std::array<EnumEntry<E>, N> entries) {
  return EnumDesc<E, N>{name, parse_error, entries};
}

template <class T>
concept Record = requires { describe_record(Tag<T>{}); };

template <class T>
concept DescribedEnum = requires { describe_enum(Tag<T>{}); };

}  // namespace mw::json

// Declares the JSON form of record `Type`; use in the record's namespace.
#define MW_RECORD(Type, ...) MW_RECORD_NAMED(Type, #Type, __VA_ARGS__)

// As MW_RECORD, with the name that expectation texts use.
#define MW_RECORD_NAMED(Type, Name, ...) MW_RECORD_DESCRIBE(Type, Name, false, false, __VA_ARGS__)

// As MW_RECORD, refusing unknown keys.
#define MW_STRICT_RECORD(Type, ...) MW_RECORD_DESCRIBE(Type, #Type, true, false, __VA_ARGS__)

// As MW_RECORD, read from a JSON object only.
#define MW_OBJECT_RECORD(Type, ...) MW_RECORD_DESCRIBE(Type, #Type, false, true, __VA_ARGS__)

// A template (`Self` is always `Type`), so that its tuple of fields is built
// only in files that read or write the record: as a plain function, every
// file that saw the declaration instantiated the tuple of every record.
#define MW_RECORD_DESCRIBE(Type, Name, strict_keys, objects, ...)                                              \
  template <class Self = Type>                                                                                 \
  [[maybe_unused]] constexpr auto describe_record(::mw::json::Tag<Type>) {                                     \
    return ::mw::json::RecordDesc{std::string_view(Name), std::make_tuple(__VA_ARGS__), strict_keys, objects}; \
  }

#define MW_FIELD(name, ...) ::mw::json::field(#name, &Self::name __VA_OPT__(, ) __VA_ARGS__)
#define MW_FIELD_ALIAS(name, alias, ...) \
  ::mw::json::aliased_field(#name, alias, &Self::name __VA_OPT__(, ) __VA_ARGS__)

// Declares the forms of enumeration `Type`; use in its namespace. Each value
// is MW_VALUE(Name, "json") or MW_VALUE_TEXT(Name, "json", "text"). A
// template for the same reason as MW_RECORD_DESCRIBE.
#define MW_ENUM(Type, parse_error, ...)                                                                          \
  template <class Self = Type>                                                                                   \
  [[maybe_unused]] constexpr auto describe_enum(::mw::json::Tag<Type>) {                                         \
    return ::mw::json::make_enum(#Type, parse_error, std::to_array<::mw::json::EnumEntry<Type>>({__VA_ARGS__})); \
  }

#define MW_VALUE(name, json_form) ::mw::json::EnumEntry<Self>{Self::name, #name, json_form, json_form}
#define MW_VALUE_TEXT(name, json_form, text_form) \
  ::mw::json::EnumEntry<Self>{Self::name, #name, json_form, text_form}
