#pragma once

// Writes a note's metadata block into the YAML front matter of a text by
// editing the front matter line by line: the user's other keys, their order,
// quoting and comments survive, keys already in the block keep their values,
// and only missing keys are added. Also the readers that find what a text
// already carries and the removal of the block.

#include "core/error/error.hpp"
#include "core/metadata/frontmatter.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw {

// What an injector writes. Callers fill every field.
struct InjectionOptions {
  std::optional<std::string> id;
  std::vector<std::string> workspaces;
  std::optional<std::string> alias;
  // Write an id when the metadata lacks one: `id`, else a fresh one.
  bool include_id = false;
  // Write `sync: false` when the metadata has no sync value.
  bool sync_disabled = false;
  // When `id` is absent, look for an id the text already carries first.
  bool preserve_existing_id = false;
  // Remove the other form of metadata first, so one form remains.
  bool remove_other_form = false;
  // Front matter only: an `id` the block already holds is replaced by `id`
  // (else a fresh one) instead of kept, for a file whose id is taken. The
  // comment form always writes a given `id`.
  bool replace_existing_id = false;
};

// What a note text already carries; read without ever failing.
struct ExistingMetadata {
  std::optional<std::string> id;
  std::vector<std::string> workspaces;
  std::optional<std::string> alias;
  bool sync_disabled = false;

  bool operator==(const ExistingMetadata&) const = default;
};

// No state; every function may be called from any thread.
class FrontmatterInjector {
 public:
  // The whole new text; fails with the parser's errors. A byte-order mark
  // is kept in front; a new front matter keeps the text below it byte for
  // byte. An `id` or `enabled` already in the block is never rewritten,
  // except the `id` under `replace_existing_id`.
  [[nodiscard]] static Result<std::string> inject_into_content(std::string_view text, const InjectionOptions& options);
  // `content`, a note's body as synced, under the note's metadata: a body
  // that opens with a front matter of its own keeps it as its text, a new
  // block put above it (`frontmatter::opens_with_own_block`), and so does a
  // body that opens with a byte-order mark; any other content is
  // inject_into_content's.
  [[nodiscard]] static Result<std::string> inject_into_synced_body(std::string_view content,
                                                                   const InjectionOptions& options);
  // `document` has a front matter; `options.id` is already resolved.
  // Fails with Frontmatter "missing raw frontmatter" without its raw text,
  // and with Frontmatter when the block cannot be edited safely: a second
  // "marblewick:" line, a header holding a plain value, or a result that
  // would not read back with every key, value and the id it had.
  [[nodiscard]] static Result<std::string> inject_into_existing_frontmatter(const ParsedDocument& document,
                                                                            const InjectionOptions& options);
};

namespace frontmatter_injector {

// `text` as a YAML double-quoted scalar, quotes included.
[[nodiscard]] std::string escape_yaml_string(std::string_view text);

// The pieces of a flow mapping's inside, split at top-level commas; slices of
// `inner`, untrimmed, empty ones included.
[[nodiscard]] std::vector<std::string_view> split_flow_yaml_pairs(std::string_view inner);

// The workspace names of a "workspaces: [...]" line, unquoted.
[[nodiscard]] std::vector<std::string> parse_yaml_workspace_line(std::string_view line);

// Whether `key` occurs as a key of the flow-mapping text.
[[nodiscard]] bool has_yaml_flow_key(std::string_view text, std::string_view key);

// `line` (a flow-style "marblewick: {...}" line) with the piece that holds
// `key` replaced by "key: value". A key no piece holds is not added.
[[nodiscard]] std::string replace_flow_field(std::string_view line, std::string_view key, std::string_view value);

// `existing` (blank names dropped) followed by each non-blank name of
// `added` that no name already kept matches after full Unicode
// lower-casing, so "Ärger" and "ärger" name one workspace.
[[nodiscard]] std::vector<std::string> merge_workspace_names(const std::vector<std::string>& existing,
                                                             const std::vector<std::string>& added);

// The id the text carries: the front matter's, else the comment's; none
// when there is none or nothing can be read.
[[nodiscard]] std::optional<std::string> extract_existing_uuid(std::string_view text);

[[nodiscard]] ExistingMetadata extract_existing_metadata(std::string_view text);

// A front matter exactly as the injector writes one for a note alone: the
// block with `enabled: true`, a quoted id and perhaps `sync: false`, and
// nothing else, at the very start of the text.
struct OwnBlock {
  std::string_view id;  // a slice of the text
  bool sync_disabled = false;
};

// The block when `text` begins with one, read without a YAML parser; none
// for any other text (whose metadata extract_existing_metadata reads), a
// block whose id is no UUID included. What it answers is what
// extract_existing_uuid and extract_existing_metadata answer for the same
// text.
[[nodiscard]] std::optional<OwnBlock> read_own_block(std::string_view text);

// Whether `text` may carry metadata of its own: a front matter, a byte-order
// mark before one, or a metadata comment. False only when it surely carries
// none.
[[nodiscard]] bool may_carry_metadata(std::string_view text);

// The text without the `marblewick:` block of its front matter (and without
// the front matter when nothing else is left of it); none when there is no
// block or the text cannot be read.
[[nodiscard]] std::optional<std::string> remove_marblewick_block(std::string_view text);

}  // namespace frontmatter_injector

}  // namespace mw
