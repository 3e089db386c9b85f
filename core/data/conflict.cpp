/*
 * Reads, writes and prints an update outcome as a value tagged with its variant's name. Reading
 * picks the variant from the key and hands the data to that variant's own codec, whose errors are
 * passed on unchanged; writing and printing branch on the variant held.
 */
#include "core/data/conflict.hpp"

#include <array>

namespace mw::json {

ReadResult<UpdateResult> Codec<UpdateResult>::read(Reader& r) {
  // The position of a name is the index the lambda receives: 0 is Success, anything else is read
  // as Conflict. Reordering or adding names means changing those tests too.
  static constexpr std::array<std::string_view, 2> names = {"Success", "Conflict"};
  return read_tagged<UpdateResult>(
      r, names, [](std::size_t index, Reader& reader, bool has_data) -> ReadResult<UpdateResult> {
        if (!has_data) {
          // A bare variant name carries no data, and both variants need some.
          const std::string_view kind = index == 0 ? "struct variant" : "newtype variant";
          return std::unexpected(
              reader.data_failure(fmt::format("invalid type: unit variant, expected {}", kind), reader.last_end()));
        }
        if (index == 0) {
          // From a buffered value, data that is no record expects a bare "struct variant".
          if (const Token* t = reader.peek();
              reader.is_buffered() && t && t->kind != TokenKind::BeginObject && t->kind != TokenKind::BeginArray) {
            return std::unexpected(reader.invalid_type(*t, "struct variant"));
          }
          auto success = Codec<UpdateResult::Success>::read(reader);
          if (!success) return std::unexpected(std::move(success.error()));
          return UpdateResult{*success};
        }
        auto conflict = Codec<ConflictInfo>::read(reader);
        if (!conflict) return std::unexpected(std::move(conflict.error()));
        return UpdateResult{UpdateResult::Conflict{std::move(*conflict)}};
      });
}

// A success with version 7 becomes {"Success":{"new_version":7}}. The else branch relies on there
// being two alternatives: with a third, std::get would throw.
Json Codec<UpdateResult>::write(const UpdateResult& v) {
  Json out = Json::object();
  if (const auto* success = std::get_if<UpdateResult::Success>(&v.outcome)) {
    out["Success"] = Codec<UpdateResult::Success>::write(*success);
  } else {
    out["Conflict"] = Codec<ConflictInfo>::write(std::get<UpdateResult::Conflict>(v.outcome).conflict);
  }
  return out;
}

// Appends to out without clearing it; version 7 adds "Success { new_version: 7 }", and a conflict
// is wrapped in "Conflict(" and ")".
void Codec<UpdateResult>::debug(const UpdateResult& v, std::string& out) {
  if (const auto* success = std::get_if<UpdateResult::Success>(&v.outcome)) {
    out += fmt::format("Success {{ new_version: {} }}", success->new_version);
    return;
  }
  out += "Conflict(";
  Codec<ConflictInfo>::debug(std::get<UpdateResult::Conflict>(v.outcome).conflict, out);
  out += ')';
}

}  // namespace mw::json
