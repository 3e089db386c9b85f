// The small helpers of the writers of cloud note files: the fallback block,
// the body of a text, the error texts the application sees.

#include "core/ffi/cloud/note_files.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/log_capture.hpp"

namespace mw::ffi {
namespace {

// The note's id follows this prefix directly, so a test appends it to look for the warning of one
// particular note.
constexpr const char* note_files_warning = "warning FrontmatterInjector failed, using minimal manual frontmatter note_id=";

// An injected text passes through unchanged and unlogged. A failed injection is replaced by the
// smallest block followed by the content's body, with one warning.
TEST(FfiCloudNoteFiles, TheFallbackBlockHoldsOnlyTheIdThenTheBodyOfTheContent) {
  struct Case {
    std::string what;
    std::optional<std::string> injected;  // none: the injection failed
    std::string id;
    std::string content;
    std::string written;
  };
  const std::string block = "---\nmarblewick:\n  enabled: true\n  id: \"n1\"\n---\n";
  // When the content has a closed block, the whole of it goes, its title included. An unclosed one
  // is no block, so its lines stay as body text. The id is written in double quotes, which is why
  // a quote or backslash inside it needs a backslash in front.
  const std::vector<Case> cases = {
      {"an injected text as it is", "---\ninjected\n---\nbody", "n1", "body", "---\ninjected\n---\nbody"},
      {"plain content", std::nullopt, "n1", "# Body\n", block + "# Body\n"},
      {"empty content", std::nullopt, "n1", "", block},
      {"content's own block replaced", std::nullopt, "n1", "---\ntitle: T\nmarblewick:\n  id: old\n---\nBody\n",
       block + "Body\n"},
      {"an unclosed block all body", std::nullopt, "n1", "---\ntitle: T\nBody\n", block + "---\ntitle: T\nBody\n"},
      {"a quote and a backslash escaped", std::nullopt, "a\"b\\c", "x",
       "---\nmarblewick:\n  enabled: true\n  id: \"a\\\"b\\\\c\"\n---\nx"},
  };
  for (const Case& c : cases) {
    // Several cases share the id "n1", so each needs a capture of its own; a common one would
    // still count the warnings of earlier cases.
    test::LogCapture log;
    Result<std::string> injected = c.injected ? Result<std::string>(*c.injected)
                                              : Result<std::string>(std::unexpected(Error::frontmatter("refused")));
    EXPECT_EQ(minimal_frontmatter_fallback(std::move(injected), c.id, c.content), c.written) << c.what;
    EXPECT_EQ(log.count(note_files_warning + c.id), c.injected ? 0U : 1U) << c.what << "\n" << log.text();
  }
}

TEST(FfiCloudNoteFiles, TheBodyOfAText) {
  const std::string text = "---\ntitle: T\n---\nBody\n";
  EXPECT_EQ(note_body_or_text(ParsedDocument::parse(text), text), "Body\n");
  // The open bracket makes the YAML invalid. With no parsed document to take a body from, the full
  // text comes back, delimiter lines included, so nothing of the note is lost.
  const std::string broken = "---\ntitle: [x\n---\nBody\n";
  EXPECT_EQ(note_body_or_text(ParsedDocument::parse(broken), broken), broken);
  EXPECT_EQ(note_body_or_text(ParsedDocument::parse("plain"), "plain"), "plain");
}

TEST(FfiCloudNoteFiles, FailuresKeepTheTextTheyReplaceAfterTheirPrefix) {
  const Error core = Error::file_write("disk full");
  struct Case {
    std::string what;
    FfiError mapped;
    FfiError expected;
  };
  // The inner error's own display text, "file write failed: disk full", follows each prefix. Byte
  // positions count from 0: in "ok" plus a lone lead byte the fault is at 2. In the surrogate case
  // it is at 1, because ED A0 80 would encode U+D800, which UTF-8 does not allow.
  const std::vector<Case> cases = {
      {"write", note_file_write_error(core), {FfiErrorKind::IoError, "failed to write note file: file write failed: disk full"}},
      {"update", note_file_update_error(core), {FfiErrorKind::IoError, "failed to update note file: file write failed: disk full"}},
      {"folder", notes_directory_io_error(core),
       {FfiErrorKind::IoError, "failed to create notes directory: file write failed: disk full"}},
      {"folder, system error",
       notes_directory_io_error(std::make_error_code(std::errc::permission_denied)).error(),
       {FfiErrorKind::IoError, "failed to create notes directory: Permission denied"}},
      {"content", decode_note_content(std::string("ok\xC3", 3)).error(),
       {FfiErrorKind::EncryptionError, "Invalid UTF-8 content: invalid sequence at byte 2"}},
      {"content, a surrogate", decode_note_content("a\xED\xA0\x80z").error(),
       {FfiErrorKind::EncryptionError, "Invalid UTF-8 content: invalid sequence at byte 1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.mapped, c.expected) << c.what << ": " << c.mapped.display();

  // An error code of zero means success, so the conversion must yield a good result and not an
  // error with an empty cause.
  EXPECT_TRUE(notes_directory_io_error(std::error_code{}));
  EXPECT_EQ(decode_note_content("Ärger\n"), "Ärger\n");
  EXPECT_EQ(decode_note_content(""), "");
}

}  // namespace
}  // namespace mw::ffi
