#pragma once

// The answer of `list_notes`: an array with one summary per listed note
// (alias, directory_id, directory_path, id, is_pinned, name, updated_at,
// version), as a JSON document and written straight where it goes.

#include <nlohmann/json.hpp>

#include "core/data/json/pretty_writer.hpp"
#include "core/local/local_notebook.hpp"
#include "mcp/tools/answer.hpp"
#include "mcp/tools/listing_memo.hpp"

namespace mw::mcp::tools {

// The listing as a document.
[[nodiscard]] nlohmann::json note_listing_document(const local::NoteListing& listing);

// Writes what the document's text would be, byte for byte, without building
// the document.
void write_note_listing(json::PrettyWriter& out, const local::NoteListing& listing);

// The listing as the tool's answer, written by write_note_listing.
[[nodiscard]] Answer note_listing_answer(local::NoteListing listing);

// A listing as the tool's answer, and whether the walk held more notes
// than the limit let it list.
struct ListedNotesAnswer {
  Answer answer;
  ListingCut cut = ListingCut::none;
};

// The listing of local::list_notes_below as the tool's answer, byte for
// byte note_listing_answer's, but written from the rows while they are read
// (so under the caller's hold on the database), without a record of them.
// One row past `limit` is read to learn whether the listing was cut.
// Given `memo`, the same listing of an unchanged notebook is answered from
// it, and a listing read anew is kept there.
// Fails as list_notes_below fails.
[[nodiscard]] Result<ListedNotesAnswer> listed_notes_answer(local::LocalBackend& backend, std::string_view start_id,
                                                            bool recursive, unsigned max_depth, std::size_t limit,
                                                            ListingMemo* memo = nullptr);

}  // namespace mw::mcp::tools
