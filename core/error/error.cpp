/*
 * Turns errors into text for users, logs and developers. The kind list in error_kinds.def is
 * included several times, each time under macros that expand its entries into something else:
 * table rows, field printers or switch cases. The name and message tables are indexed by the
 * kind's numeric value, which works because the enum comes from the same list in the same order.
 * `display` switches on the kind, while `debug` visits the payload and lets its type choose the
 * form.
 */
#include "core/error/error.hpp"

#include <fmt/format.h>

#include <concepts>
#include <iterator>
#include <ostream>
#include <type_traits>
#include <utility>

#include "core/error/debug_text.hpp"

namespace mw {
namespace {

// The four macros are defined again for the next table without an #undef here, so the list itself
// has to drop them at its end.
constexpr std::string_view kind_names[] = {
#define MW_ERROR_TEXT(Name, ...) #Name,
#define MW_ERROR_UNIT(Name, ...) #Name,
#define MW_ERROR_FIELDS(Name, ...) #Name,
#define MW_ERROR_WRAPPED(Name, ...) #Name,
#include "core/error/error_kinds.def"
};

constexpr std::string_view user_messages[] = {
#define MW_ERROR_TEXT(Name, factory, prefix, message) message,
#define MW_ERROR_UNIT(Name, factory, display, message) message,
#define MW_ERROR_FIELDS(Name, factory, FIELDS, pattern, message) message,
#define MW_ERROR_WRAPPED(Name, factory, Wrapped, prefix, message) message,
#include "core/error/error_kinds.def"
};

// The arrays take their size from their entries, so an entry form that one table fails to expand
// stops the build instead of shifting the messages of later kinds.
static_assert(std::size(kind_names) == error_kind_count);
static_assert(std::size(user_messages) == error_kind_count);

std::string concat(std::string_view head, std::string_view tail) {
  std::string out;
  out.reserve(head.size() + tail.size());
  out += head;
  out += tail;
  return out;
}

void append_debug(std::string& out, const std::string& value) { out += quote_debug(value); }

void append_debug(std::string& out, std::integral auto value) {
  fmt::format_to(std::back_inserter(out), "{}", value);
}

// The value inside goes through the integral overload: 404 gives `Some(404)`, an empty optional
// `None`.
void append_debug(std::string& out, const std::optional<long>& value) {
  if (!value) {
    out += "None";
    return;
  }
  out += "Some(";
  append_debug(out, *value);
  out += ')';
}

// " { name: value, ... }" of each named-field payload.
#define MW_ERROR_DEBUG_FIELD(type, name) \
  out += separator;                      \
  separator = ", ";                      \
  out += #name ": ";                     \
  append_debug(out, f.name);
// One overload per field struct. The separator starts as the opening brace and turns into a comma
// after the first field, so path "a", size 12 and max 10 give ` { path: "a", size: 12, max: 10 }`.
#define MW_ERROR_FIELDS(Name, factory, FIELDS, ...)                   \
  void append_fields(std::string& out, const error_fields::Name& f) { \
    std::string_view separator = " { ";                               \
    FIELDS(MW_ERROR_DEBUG_FIELD)                                      \
    out += " }";                                                      \
  }
#include "core/error/error_kinds.def"
#undef MW_ERROR_DEBUG_FIELD

}  // namespace

std::string SqlError::debug() const {
  std::string out = "SqlError { code: ";
  append_debug(out, code);
  out += ", extended_code: ";
  append_debug(out, extended_code);
  out += ", message: ";
  append_debug(out, message);
  out += " }";
  return out;
}

std::string HttpError::debug() const {
  std::string out = "HttpError { code: ";
  append_debug(out, code);
  out += ", status: ";
  append_debug(out, status);
  out += ", message: ";
  append_debug(out, message);
  // Unlike the status, an absent cause leaves no trace, not even `None`, and a present one is
  // written without `Some`.
  if (cause) {
    out += ", cause: ";
    append_debug(out, *cause);
  }
  out += " }";
  return out;
}

std::string RowConversionError::debug() const {
  std::string out = "RowConversionError { message: ";
  append_debug(out, message);
  out += " }";
  return out;
}

std::string Error::display() const {
  // The patterns are checked against the field names at compile time.
  using namespace fmt::literals;
#define MW_ERROR_UDL(text) text##_a
// Turns the field `size` into `, "size"_a = f.size`; the leading comma continues the argument list
// after the pattern. The paste sits in its own macro because the order of # and ## within one
// macro is unspecified.
#define MW_ERROR_NAMED_ARG(type, name) , MW_ERROR_UDL(#name) = f.name
#define MW_ERROR_TEXT(Name, factory, prefix, message) \
  case ErrorKind::Name:                               \
    return concat(prefix, payload<std::string>());
#define MW_ERROR_UNIT(Name, factory, display, message) \
  case ErrorKind::Name:                                \
    return std::string(display);
// The arguments are named, so a pattern may place the fields in any order whatever their order in
// the struct.
#define MW_ERROR_FIELDS(Name, factory, FIELDS, pattern, message) \
  case ErrorKind::Name: {                                        \
    const auto& f = payload<error_fields::Name>();               \
    return fmt::format(pattern FIELDS(MW_ERROR_NAMED_ARG));      \
  }
#define MW_ERROR_WRAPPED(Name, factory, Wrapped, prefix, message) \
  case ErrorKind::Name:                                           \
    return concat(prefix,                                         \
                  std::visit([](const auto& e) { return e.display(); }, payload<WrappedError>()));
  switch (kind_) {
#include "core/error/error_kinds.def"
  }
#undef MW_ERROR_UDL
#undef MW_ERROR_NAMED_ARG
  // Each enumerator has a case that returns, as both come from the same list. Reaching this line
  // would be undefined behaviour, so `kind_` must hold a declared kind.
  std::unreachable();
}

std::string_view Error::user_message() const noexcept {
  // The view refers to a string literal, so it stays valid after the error is gone.
  return user_messages[static_cast<std::size_t>(kind_)];
}

std::string Error::user_message_with_reason() const { return fmt::format("{}: {}", user_message(), display()); }

std::string Error::debug() const {
  std::string out(kind_name(kind_));
  std::visit(
      [&out](const auto& held) {
        using P = std::decay_t<decltype(held)>;
        // A kind without payload is its bare name, with no parentheses.
        if constexpr (std::is_same_v<P, std::monostate>) {
          return;
        } else if constexpr (std::is_same_v<P, WrappedError>) {
          out += '(';
          out += std::visit([](const auto& e) { return e.debug(); }, held);
          out += ')';
        } else if constexpr (std::is_same_v<P, std::string>) {
          out += '(';
          append_debug(out, held);
          out += ')';
        } else {
          // What remains is a named-field struct, whose type picks the `append_fields` overload; a
          // new payload type of another sort needs its own branch above.
          append_fields(out, held);
        }
      },
      payload_);
  return out;
}

std::string_view Error::kind_name(ErrorKind kind) noexcept {
  return kind_names[static_cast<std::size_t>(kind)];
}

// Streaming gives the debug form, whereas formatting through fmt gives the display text, so the
// two are not interchangeable in output.
std::ostream& operator<<(std::ostream& out, const Error& error) { return out << error.debug(); }

}  // namespace mw

fmt::format_context::iterator fmt::formatter<mw::Error>::format(const mw::Error& error,
                                                                fmt::format_context& ctx) const {
  // The inherited string formatter has parsed the format spec, so width, fill and precision apply
  // to the display text as a whole.
  return fmt::formatter<std::string_view>::format(error.display(), ctx);
}
