// Note metadata: the parser, display and restore, the rebuilds, the body
// a note syncs, the strip, the block removal and both injectors, each
// checked against what the parser reads back; then the text written as a
// note's file by the writer the servers reach.
// fuzz seeds: tests/fixtures/notes

#include "fuzz/targets/fuzz_target.hpp"
#include "fuzz/targets/note_writer.hpp"

#include "core/metadata/frontmatter.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/metadata/html_comment_injector.hpp"
#include "core/security/validation.hpp"

#include <string>
#include <vector>

namespace {

using namespace mw;

constexpr const char* given_id = "0190a5b2-0000-7000-8000-0000000000ff";

// A rebuild either fails or reads back with the document's id and body.
void check_rebuild(const ParsedDocument& document, const Result<std::string>& rebuilt) {
  if (!rebuilt) return;
  const auto again = ParsedDocument::parse(*rebuilt);
  MW_FUZZ_CHECK(again.has_value());
  MW_FUZZ_CHECK(again->marblewick_id() == document.marblewick_id());
  if (document.frontmatter || again->frontmatter) MW_FUZZ_CHECK(again->body == document.body);
}

bool holds_no_metadata(const ParsedDocument& document, std::string_view text) {
  return !document.frontmatter && !document.html_comment &&
         text.find(html_comment_marker) == std::string_view::npos;
}

}  // namespace

MW_FUZZ_TARGET(metadata) {
  const std::string_view text = fuzz::as_text(data, size);
  // Note files are read as UTF-8 text; nothing else reaches these functions.
  if (!security::is_well_formed_utf8(text)) return 0;

  const auto document = ParsedDocument::parse(text);
  (void)frontmatter_injector::extract_existing_uuid(text);
  (void)frontmatter_injector::extract_existing_metadata(text);
  const std::string stripped = frontmatter::strip_marblewick_metadata(text);
  const auto without_block = frontmatter_injector::remove_marblewick_block(text);
  (void)html_comment_injector::remove_marblewick_comment(text);
  (void)html_comment_injector::strip_all_displaced_marblewick_comments(text);

  if (document) {
    // An editor round trip keeps the note's metadata readable.
    const auto restored = ParsedDocument::parse(document->restore_hidden_metadata(document->display_content()));
    MW_FUZZ_CHECK(restored.has_value());
    MW_FUZZ_CHECK(restored->marblewick_id() == document->marblewick_id());

    check_rebuild(*document, document->rebuild_with_sync(false));
    check_rebuild(*document, document->rebuild_with_sync(true));
    check_rebuild(*document, document->rebuild_with_workspaces({"Work", "a\"b\\c", "x, [y]"}));
    check_rebuild(*document, document->rebuild_with_tags({"t", "#h"}));

    // The body a note syncs is all a receiving device takes from it, and a
    // comment-form file given it back below its comment syncs it again.
    const std::string synced = frontmatter::body_below_metadata(*document);
    MW_FUZZ_CHECK(frontmatter::synced_body(synced) == synced);
    if (!document->frontmatter && document->html_comment && document->html_comment->raw) {
      const auto written = ParsedDocument::parse(*document->html_comment->raw + "\n" + synced);
      MW_FUZZ_CHECK(written.has_value());
      MW_FUZZ_CHECK(frontmatter::body_below_metadata(*written) == synced);
    }

    // Taking the block out never turns the body into a block of its own.
    if (document->frontmatter) {
      for (const std::string* out : {&stripped, without_block ? &*without_block : nullptr}) {
        if (out == nullptr) continue;
        const auto again = ParsedDocument::parse(*out);
        if (again && again->frontmatter) MW_FUZZ_CHECK(!again->frontmatter->marblewick.id);
      }
    }
  }

  InjectionOptions options{.id = std::string(given_id), .include_id = true};
  if (auto injected = FrontmatterInjector::inject_into_content(text, options)) {
    const auto again = ParsedDocument::parse(*injected);
    MW_FUZZ_CHECK(again.has_value() && again->frontmatter);
    const auto kept = document && document->frontmatter ? document->frontmatter->marblewick.id : std::nullopt;
    MW_FUZZ_CHECK(again->marblewick_id() == (kept ? *kept : std::string(given_id)));
    if (document && holds_no_metadata(*document, text)) {
      MW_FUZZ_CHECK(frontmatter::strip_marblewick_metadata(*injected) == document->body);
    }
  }
  if (auto injected = HtmlCommentInjector::inject_into_content(text, options)) {
    const auto again = ParsedDocument::parse(*injected);
    MW_FUZZ_CHECK(again.has_value());
    MW_FUZZ_CHECK(again->marblewick_id() == std::string(given_id));
    if (document && holds_no_metadata(*document, text)) {
      MW_FUZZ_CHECK(frontmatter::strip_marblewick_metadata(*injected) == document->body);
    }
  }
  // And as the servers write it: a note made of the text, then given it.
  fuzz::write_as_note(text);
  return 0;
}
