// The body a note syncs, from one device to another: the text below a
// file's metadata as one device sends it, and the files another device
// writes of it, new (the body under a new block) or over its own file (the
// file's metadata kept, the body replaced).
// fuzz seeds: tests/fixtures/notes

#include "fuzz/targets/fuzz_target.hpp"

#include "core/metadata/frontmatter.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/sync/local_writes.hpp"

#include <string>
#include <string_view>

namespace {

using namespace mw;

constexpr const char* note_id = "0190a5b2-0000-7000-8000-0000000000aa";

// The body another device reads from the file it wrote.
std::string body_of(const std::string& written) {
  const auto document = ParsedDocument::parse(written);
  MW_FUZZ_CHECK(document.has_value());
  return frontmatter::body_below_metadata(*document);
}

}  // namespace

MW_FUZZ_TARGET(synced_body) {
  const std::string_view text = mw::fuzz::as_text(data, size);
  // What one device sends of its file.
  const auto document = ParsedDocument::parse(text);
  if (!document) return 0;
  const std::string sent = frontmatter::body_below_metadata(*document);
  // The cloud holds the body: as content it is still that body.
  MW_FUZZ_CHECK(frontmatter::synced_body(sent) == sent);

  // Another device with no file of the note makes one.
  const InjectionOptions cloud_note{.id = std::string(note_id), .include_id = true, .replace_existing_id = true};
  if (auto written = FrontmatterInjector::inject_into_synced_body(sent, cloud_note)) {
    const auto again = ParsedDocument::parse(*written);
    MW_FUZZ_CHECK(again.has_value());
    MW_FUZZ_CHECK(again->marblewick_id() == std::optional<std::string>(note_id));
    MW_FUZZ_CHECK(body_of(*written) == sent);
    // Sent on again from there, it makes the same file.
    auto rewritten = FrontmatterInjector::inject_into_synced_body(body_of(*written), cloud_note);
    MW_FUZZ_CHECK(rewritten.has_value() && *rewritten == *written);
  }

  // Another device whose file of the note holds other text takes the body
  // in, keeping its metadata.
  const std::string current =
      "---\ntitle: Kept\nmarblewick:\n  enabled: true\n  id: \"" + std::string(note_id) + "\"\n---\nolder text\n";
  auto replaced = sync::text_with_cloud_body(current, sent);
  MW_FUZZ_CHECK(replaced.has_value());
  MW_FUZZ_CHECK(body_of(*replaced) == sent);
  // And the sending device, given its own body back, keeps its file's text
  // below the metadata.
  if (document->frontmatter || document->html_comment) {
    auto own = sync::text_with_cloud_body(text, sent);
    if (own) MW_FUZZ_CHECK(body_of(*own) == sent);
  }
  return 0;
}
