#include "mcp/tools/note_listing_answer.hpp"

#include <charconv>
#include <string_view>

#include "core/data/json/writer.hpp"
#include "mcp/tools/tool_support.hpp"

namespace mw::mcp::tools {

nlohmann::json note_listing_document(const local::NoteListing& listing) {
  nlohmann::json summaries = nlohmann::json::array();
  for (const local::NoteListing::Entry& entry : listing.notes) {
    const Note& note = entry.note;
    summaries.push_back({
        {"alias", or_null(note.alias)},
        {"directory_id", note.directory_id},
        {"directory_path", listing.directory_paths[entry.directory]},
        {"id", note.id},
        {"is_pinned", note.is_pinned},
        {"name", note.name},
        {"updated_at", note.updated_at},
        {"version", note.version_number},
    });
  }
  return summaries;
}

namespace {

// The members of one summary object, at the second level of indentation;
// a text that is not well-formed UTF-8 clears `well_formed`.
class Summary {
 public:
  Summary(std::string& out, bool& well_formed) : out_(out), well_formed_(well_formed) {}

  void text(std::string_view key, std::string_view value) {
    open(key);
    well_formed_ = json::write_string_checked(out_, value) && well_formed_;
  }
  void raw(std::string_view key, std::string_view value) {
    open(key);
    out_ += value;
  }
  void number(std::string_view key, std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    raw(key, std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }

 private:
  void open(std::string_view key) {
    out_ += first_ ? "\n    \"" : ",\n    \"";
    first_ = false;
    out_ += key;
    out_ += "\": ";
  }
  std::string& out_;
  bool first_ = true;
  bool& well_formed_;
};

}  // namespace

std::optional<std::string> note_listing_text(const local::NoteListing& listing) {
  if (listing.notes.empty()) return std::string("[]");
  std::string out;
  // About 330 bytes per summary with its UUIDs and time stamp.
  out.reserve(listing.notes.size() * 360 + 4);
  out += '[';
  bool first = true;
  bool well_formed = true;
  for (const local::NoteListing::Entry& entry : listing.notes) {
    const Note& note = entry.note;
    out += first ? "\n  {" : ",\n  {";
    first = false;
    Summary summary(out, well_formed);
    if (note.alias) {
      summary.text("alias", *note.alias);
    } else {
      summary.raw("alias", "null");
    }
    summary.text("directory_id", note.directory_id);
    summary.text("directory_path", listing.directory_paths[entry.directory]);
    summary.text("id", note.id);
    summary.raw("is_pinned", note.is_pinned ? "true" : "false");
    summary.text("name", note.name);
    summary.text("updated_at", note.updated_at);
    summary.number("version", note.version_number);
    out += "\n  }";
  }
  out += "\n]";
  if (!well_formed) return std::nullopt;
  return out;
}

}  // namespace mw::mcp::tools
