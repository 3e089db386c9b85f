#include "core/data/json/codec.hpp"

namespace mw::json {

std::string unknown_variant(std::string_view found, std::span<const std::string_view> accepted) {
  std::string out = fmt::format("unknown variant `{}`, ", found);
  switch (accepted.size()) {
    case 0: return out + "there are no variants";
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
