/*
 * Reads variant tags against a list of names and gives the position of the match, so callers can
 * switch on an index. It also words the type error for content of the wrong shape.
 */
#include "core/proxy/tagged_reading.hpp"

#include <fmt/format.h>

#include "core/data/json/codec.hpp"

namespace mw::proxy::detail {

json::ReadResult<std::size_t> read_tag(json::Reader& r, std::span<const std::string_view> names) {
  return json::read_tagged<std::size_t>(
      r, names, [](std::size_t index, json::Reader& reader, bool has_data) -> json::ReadResult<std::size_t> {
        if (has_data) {
          if (auto unit = json::read_unit(reader); !unit) return std::unexpected(std::move(unit.error()));
        }
        return index;
      });
}

json::ReadResult<std::size_t> read_identifier(json::Reader& r, std::span<const std::string_view> names) {
  const json::Token* t = r.peek();
  if (!t) return std::unexpected(r.end_failure());
  if (t->kind == json::TokenKind::String) {
    r.take();
    const std::string_view name = r.text_of(*t);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    return std::unexpected(r.data_failure(json::unknown_variant(name, names), t->end));
  }
  // An index is taken from a buffered value alone. With two names, 0 and 1 pass and 2 is refused;
  // the range is tested before the token is taken.
  if (t->kind == json::TokenKind::Unsigned && r.is_buffered()) {
    if (t->number.u >= names.size()) {
      return std::unexpected(r.invalid_value(*t, fmt::format("variant index 0 <= i < {}", names.size())));
    }
    r.take();
    return static_cast<std::size_t>(t->number.u);
  }
  return std::unexpected(r.invalid_type(*t, "variant identifier"));
}

json::ReadError invalid_any(const json::Reader& r, const json::Token& found, std::string_view expected) {
  const bool opens = found.kind == json::TokenKind::BeginObject || found.kind == json::TokenKind::BeginArray;
  if (!opens || r.is_buffered()) return r.invalid_type(found, expected);
  const std::size_t at = r.index();
  // An opener whose link is the very next token is an empty array or object, so the error sits at
  // the end of its closer. With anything inside, it sits at the end of the opener.
  const std::size_t offset = found.link == at + 1 ? r.tape().tokens()[at + 1].end : found.end;
  return r.data_failure(fmt::format("invalid type: {}, expected {}", r.describe(found), expected), offset);
}

}  // namespace mw::proxy::detail
