#include "core/data/json/codec.hpp"

namespace mw::json {

namespace {

// "unknown <what> `x`, " and what was accepted.
std::string unknown_name(std::string_view what, std::string_view found, std::span<const std::string_view> accepted) {
  std::string out = fmt::format("unknown {} `{}`, ", what, found);
  switch (accepted.size()) {
    case 0: return out + fmt::format("there are no {}s", what);
    case 1: return out + fmt::format("expected `{}`", accepted[0]);
    case 2: return out + fmt::format("expected `{}` or `{}`", accepted[0], accepted[1]);
    default: break;
  }
  out += "expected one of ";
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("`{}`", accepted[i]);
  }
  return out;
}

}  // namespace

std::string unknown_variant(std::string_view found, std::span<const std::string_view> accepted) {
  return unknown_name("variant", found, accepted);
}

std::string unknown_field(std::string_view found, std::span<const std::string_view> accepted) {
  return unknown_name("field", found, accepted);
}

ReadResult<void> read_unit(Reader& r) {
  const Token* t = r.peek();
  if (!t) return std::unexpected(r.end_failure());
  if (t->kind == TokenKind::Null) {
    r.take();
    return {};
  }
  if (r.is_buffered() && t->kind == TokenKind::BeginObject && t->link == r.index() + 1) {
    r.take();
    r.take();
    return {};
  }
  return std::unexpected(r.invalid_type(*t, "unit"));
}

}  // namespace mw::json
