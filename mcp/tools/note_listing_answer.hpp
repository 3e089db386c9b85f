#pragma once

// The answer of `list_notes`: an array with one summary per listed note
// (alias, directory_id, directory_path, id, is_pinned, name, updated_at,
// version), as a JSON document and as its text written straight.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/local/local_notebook.hpp"

namespace mw::mcp::tools {

// The listing as a document; `answer()` turns it into the tool's text.
[[nodiscard]] nlohmann::json note_listing_document(const local::NoteListing& listing);

// The text `answer(note_listing_document(listing))` gives, byte for byte
// (two-space indentation, keys in ascending order, texts escaped as
// nlohmann::json escapes them), written without building the document.
// Nothing when a text is not well-formed UTF-8: the document's text then
// fails, and only it says how.
[[nodiscard]] std::optional<std::string> note_listing_text(const local::NoteListing& listing);

}  // namespace mw::mcp::tools
