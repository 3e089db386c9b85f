#include "mcp/tools/note_listing_answer.hpp"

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

void write_note_listing(json::PrettyWriter& out, const local::NoteListing& listing) {
  out.begin_array();
  for (const local::NoteListing::Entry& entry : listing.notes) {
    const Note& note = entry.note;
    out.begin_object();
    out.plain_key("alias");
    if (note.alias) {
      out.string(*note.alias);
    } else {
      out.null();
    }
    out.plain_key("directory_id");
    out.string(note.directory_id);
    out.plain_key("directory_path");
    out.string(listing.directory_paths[entry.directory]);
    out.plain_key("id");
    out.string(note.id);
    out.plain_key("is_pinned");
    out.boolean(note.is_pinned);
    out.plain_key("name");
    out.string(note.name);
    out.plain_key("updated_at");
    out.string(note.updated_at);
    out.plain_key("version");
    out.integer(note.version_number);
    out.end_object();
  }
  out.end_array();
}

Answer note_listing_answer(local::NoteListing listing) {
  // About 340 bytes per summary with its escapes, UUIDs and time stamp.
  const std::size_t size = listing.notes.size() * 360 + 8;
  return written_answer(std::move(listing), write_note_listing, note_listing_document, size);
}

}  // namespace mw::mcp::tools
