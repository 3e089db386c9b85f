#pragma once

// `Error`, the core's one error type, and `Result<T>`.
//
// An error is a kind (`ErrorKind`, listed once in error_kinds.def) and its
// payload: one owned text, nothing, a few named fields, or a wrapped
// foreign error. It has three faces:
//   display()      the detailed lower-case text for logs and other layers;
//   user_message() a short sentence-case text fixed by the kind alone;
//   source()       the wrapped foreign error, for Database, Network and
//                  RowConversion only.
// Errors are built only through the factories, one per kind, named after it
// in snake_case (`Error::not_found("x")`, `Error::invalid_credentials()`).
// An error owns everything it holds and is moved, never copied; a caller
// that keeps one beyond the call that produced it keeps its display text or
// its user message instead.

#include <fmt/core.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace mw {

enum class ErrorKind : std::uint8_t {
#define MW_ERROR_TEXT(Name, ...) Name,
#define MW_ERROR_UNIT(Name, ...) Name,
#define MW_ERROR_FIELDS(Name, ...) Name,
#define MW_ERROR_WRAPPED(Name, ...) Name,
#include "core/error/error_kinds.def"
};

inline constexpr std::size_t error_kind_count = 0
#define MW_ERROR_TEXT(...) +1
#define MW_ERROR_UNIT(...) +1
#define MW_ERROR_FIELDS(...) +1
#define MW_ERROR_WRAPPED(...) +1
#include "core/error/error_kinds.def"
    ;

// ---- wrapped foreign errors ------------------------------------------------
// Plain records of what the SQL engine and the HTTP client reported; their
// display text is the reported message.

// An SQLite failure: primary and extended result codes and the engine's text.
struct SqlError {
  int code = 0;
  int extended_code = 0;
  std::string message;

  std::string display() const { return message; }
  // `SqlError { code: 1, extended_code: 1, message: "..." }`
  std::string debug() const;
  bool operator==(const SqlError&) const = default;
};

// A libcurl failure: its result code, the HTTP status when a response came
// back, and the client's text; for a reply body that could not be decoded,
// the decoder's own text (what it expected, and where) as the cause, which
// the display text leaves out.
struct HttpError {
  int code = 0;
  std::optional<long> status;
  std::string message;
  std::optional<std::string> cause;

  std::string display() const { return message; }
  // `HttpError { code: 7, status: Some(404), message: "..." }`; `None`
  // stands for a missing status; `, cause: "..."` follows the message when
  // there is one.
  std::string debug() const;
  bool operator==(const HttpError&) const = default;
};

// A stored value that could not be converted to the type a row asked for.
struct RowConversionError {
  std::string message;

  std::string display() const { return message; }
  // `RowConversionError { message: "..." }`
  std::string debug() const;
  bool operator==(const RowConversionError&) const = default;
};

using WrappedError = std::variant<SqlError, HttpError, RowConversionError>;

// ---- named-field payloads --------------------------------------------------
// One struct per named-field kind, named after it, fields in declaration
// order.

namespace error_fields {

#define MW_ERROR_MEMBER(type, name) type name{};
#define MW_ERROR_FIELDS(Name, factory, FIELDS, ...) \
  struct Name {                                     \
    FIELDS(MW_ERROR_MEMBER)                         \
    bool operator==(const Name&) const = default;   \
  };
#include "core/error/error_kinds.def"
#undef MW_ERROR_MEMBER

template <class F>
inline constexpr bool is_fields = false;
#define MW_ERROR_FIELDS(Name, ...) \
  template <>                      \
  inline constexpr bool is_fields<Name> = true;
#include "core/error/error_kinds.def"

}  // namespace error_fields

// ---- the error -------------------------------------------------------------

class [[nodiscard]] Error {
 public:
  // Factories. Text kinds take their text, named-field kinds their fields in
  // declaration order, wrapped kinds the foreign error (these three are the
  // conversions from SqlError, HttpError and RowConversionError).
#define MW_ERROR_PARAM(type, name) , type name
#define MW_ERROR_MOVE(type, name) std::move(name),
#define MW_ERROR_TAIL(...) MW_ERROR_TAIL_(__VA_ARGS__)
#define MW_ERROR_TAIL_(first, ...) __VA_ARGS__
#define MW_ERROR_TEXT(Name, factory, ...)           \
  static Error factory(std::string text) noexcept { \
    return Error(ErrorKind::Name, std::move(text)); \
  }
#define MW_ERROR_UNIT(Name, factory, ...) \
  static Error factory() noexcept { return Error(ErrorKind::Name, std::monostate{}); }
#define MW_ERROR_FIELDS(Name, factory, FIELDS, ...)                           \
  static Error factory(MW_ERROR_TAIL(~FIELDS(MW_ERROR_PARAM))) noexcept {     \
    return Error(ErrorKind::Name, error_fields::Name{FIELDS(MW_ERROR_MOVE)}); \
  }
#define MW_ERROR_WRAPPED(Name, factory, Wrapped, ...)                                           \
  static Error factory(Wrapped error) noexcept {                                                \
    return Error(ErrorKind::Name, WrappedError(std::in_place_type<Wrapped>, std::move(error))); \
  }
#include "core/error/error_kinds.def"
#undef MW_ERROR_PARAM
#undef MW_ERROR_MOVE
#undef MW_ERROR_TAIL
#undef MW_ERROR_TAIL_

  Error(Error&&) noexcept = default;
  Error& operator=(Error&&) noexcept = default;
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  ~Error() = default;

  ErrorKind kind() const noexcept { return kind_; }

  // The display text: the kind's prefix and its text, its fixed text, its
  // fields in their places, or "sqlite: ", "http: " or "row conversion: "
  // and the wrapped error's display text. Numbers in plain decimal; texts
  // inserted as they are.
  std::string display() const;

  // The kind's fixed user message; never allocates.
  std::string_view user_message() const noexcept;

  // The user message, ": " and the display text: for a failure that only
  // whoever runs the serving machine can mend, so that its client can say
  // why to them.
  std::string user_message_with_reason() const;

  // The wrapped foreign error of Database, Network and RowConversion; null
  // for every other kind.
  const WrappedError* source() const noexcept { return std::get_if<WrappedError>(&payload_); }

  // The text of a text kind; null for every other kind.
  const std::string* text() const noexcept { return std::get_if<std::string>(&payload_); }

  // The fields of named-field kind F (`fields<error_fields::FileTooLarge>()`);
  // null when this error is of another kind.
  template <class F>
  requires error_fields::is_fields<F>
  const F* fields() const noexcept { return std::get_if<F>(&payload_); }

  // The developer's form: `InvalidCredentials`, `NotFound("x")` (text quoted
  // and escaped), `FileTooLarge { path: "a", size: 12, max: 10 }`,
  // `Database(SqlError { ... })`.
  std::string debug() const;

  // The kind's name as declared ("NotFound").
  static std::string_view kind_name(ErrorKind kind) noexcept;

 private:
  using Payload = std::variant<std::monostate, std::string, WrappedError
#define MW_ERROR_FIELDS(Name, ...) , error_fields::Name
#include "core/error/error_kinds.def"
                               >;

  template <class P>
  Error(ErrorKind kind, P&& payload) noexcept
      : kind_(kind), payload_(std::in_place_type<std::decay_t<P>>, std::forward<P>(payload)) {}

  // Precondition: the payload holds a P (guaranteed by the factories).
  template <class P>
  const P& payload() const noexcept {
    return *std::get_if<P>(&payload_);
  }

  ErrorKind kind_;
  Payload payload_;
};

static_assert(std::is_nothrow_move_constructible_v<Error>);
static_assert(std::is_nothrow_move_assignable_v<Error>);

template <class T>
using Result = std::expected<T, Error>;

// Writes the debug form, so test failures show the whole error.
std::ostream& operator<<(std::ostream& out, const Error& error);

}  // namespace mw

// Formats the display text.
template <>
struct fmt::formatter<mw::Error> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(const mw::Error& error, fmt::format_context& ctx) const;
};
