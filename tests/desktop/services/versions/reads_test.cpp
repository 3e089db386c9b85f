/*
 * Checks how stored versions are listed, read, opened and compared, against an emulated backend. A
 * typical test seeds notes and versions, clears the journal so that sent() shows only the calls
 * under test, and then compares both the result and the exact requests. Comparisons build on the
 * single reads: two versions are fetched, opened if they are sealed, and passed to the core's line
 * diff. The last tests cover calls that must end before anything is sent.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/merge/line_diff.hpp"
#include "core/security/base64.hpp"
#include "tests/desktop/services/notes/note_printers.hpp"
#include "tests/desktop/services/versions/versions_fixture.hpp"

namespace mw::services {
namespace {

using Kind = models::MarblewickErrorKind;
using test_support::error_of;
using test_support::Sent;
using test_support::wait;

constexpr const char* writer_device = "0190a5b2-0000-7000-8000-0000000000d1";

// Valid Base64 of a nonce, a body and a tag that no key of this vault made.
std::string foreign_box() {
  std::vector<std::uint8_t> bytes(12 + 9 + 16);
  // A fixed pattern keeps the 37 bytes the same in each run. The cast wraps at 256: index 7 gives
  // 270, stored as 14.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return security::base64_encode(bytes);
}

using VersionReadsTest = test_support::VersionsTest;

TEST_F(VersionReadsTest, TheListIsOfSummariesHighestFirst) {
  const auto note = seed_versioned_note(3, "three");
  // Seeded in the order 1, 3, 2, so neither the order of insertion nor its reverse would pass for
  // highest first.
  seed_version(note, 1, "one", {{"content_size", 3}});
  seed_version(note, 3, "three", {{"content_size", 5}, {"device_id", writer_device}});
  seed_version(note, 2, "two");
  // A second note with a version of its own shows that the list is limited to the note asked for.
  const auto other = seed_versioned_note(1, "other");
  seed_version(other, 1, "other");
  emulator_.journal().clear();

  auto listed = wait(versions().fetch_versions(note));
  ASSERT_TRUE(listed) << test_support::failure_text(listed);
  ASSERT_EQ(listed->size(), 3U);
  EXPECT_EQ((*listed)[0].version_number, 3);
  EXPECT_EQ((*listed)[0].content_size, 5U);
  EXPECT_EQ((*listed)[0].device_id, writer_device);
  EXPECT_EQ((*listed)[1].version_number, 2);
  // A version seeded without a size is listed with 0 rather than failing the whole list. A missing
  // device stays empty.
  EXPECT_EQ((*listed)[1].content_size, 0U) << "no size stored";
  EXPECT_EQ((*listed)[1].device_id, std::nullopt);
  EXPECT_EQ((*listed)[2].version_number, 1);
  for (const auto& info : *listed) EXPECT_EQ(info.note_id, note);
  // The columns are named one by one and leave out content, so listing a long history does not
  // load its texts.
  EXPECT_EQ(sent(),
            (std::vector<Sent>{{"GET", "/rest/v1/note_versions",
                                "select=id,note_id,version_number,device_id,created_at,content_size&note_id=eq." +
                                    note + "&order=version_number.desc.nullslast",
                                ""}}));
}

TEST_F(VersionReadsTest, AVersionReadsOpenedWhileTheRecordKeepsItAsStored) {
  // The vault has to exist before seal is called, which needs its key.
  set_up_vault();
  const auto note = seed_versioned_note(1, "x", true);
  const auto sealed = seal("# Secret\nline\n");
  const auto id = seed_version(note, 1, sealed, {{"device_id", writer_device}});
  emulator_.journal().clear();

  auto version = wait(versions().fetch_version(id));
  ASSERT_TRUE(version) << test_support::failure_text(version);
  EXPECT_EQ(version->id, id);
  EXPECT_EQ(version->note_id, note);
  EXPECT_EQ(version->version_number, 1);
  EXPECT_EQ(version->content, "# Secret\nline\n");
  EXPECT_EQ(version->device_id, writer_device);

  auto record = wait(versions().fetch_version_record(id));
  ASSERT_TRUE(record) << test_support::failure_text(record);
  // The record read returns the sealed text untouched, while fetch_version above returned it
  // opened.
  EXPECT_EQ(record->content, sealed);
  // Both reads send the same single request, so the text is opened on this side and the note's
  // encryption flag is not asked for.
  EXPECT_EQ(sent(), (std::vector<Sent>{version_read(id), version_read(id)}));
}

TEST_F(VersionReadsTest, TextThatDoesNotOpenComesBackAsItCame) {
  set_up_vault();
  const std::string sealed = seal("kept");
  struct Case {
    const char* what;
    std::string stored;
  };
  // None of these may fail or be altered. The line break makes the third unacceptable as Base64
  // although its characters are those of a text that opens, and the fourth decodes but does not
  // pass the check of its tag.
  const std::array cases = {Case{"empty", ""}, Case{"plain markdown", "# Title\n\nbody"},
                            Case{"a line break inside Base64", sealed.substr(0, 8) + "\n" + sealed.substr(8)},
                            Case{"under another key", foreign_box()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(wait(versions().decrypt_if_needed(c.stored)), c.stored);
  }
  // The control: with the vault open, the unbroken text does open, so the cases above came back
  // because of what they are and not for want of a key.
  EXPECT_EQ(wait(versions().decrypt_if_needed(sealed)), "kept");
  // Locking comes last, because from here on sealed text is returned as it is.
  lock_vault();
  EXPECT_EQ(wait(versions().decrypt_if_needed(sealed)), sealed) << "no key loaded";
}

TEST_F(VersionReadsTest, TheLatestVersionAndMissingRows) {
  const auto note = seed_versioned_note(2, "two");
  seed_version(note, 1, "one");
  seed_version(note, 2, "two");
  // A note without any version rows: the note exists, but there is no latest version to return.
  const auto empty = seed_versioned_note(1, "none");
  emulator_.journal().clear();

  auto latest = wait(versions().fetch_latest_version(note));
  ASSERT_TRUE(latest) << test_support::failure_text(latest);
  EXPECT_EQ(latest->version_number, 2);
  EXPECT_EQ(latest->content, "two");
  // The backend does the choosing, with descending order and a limit of one, so no other version
  // is transferred.
  EXPECT_EQ(sent(),
            (std::vector<Sent>{{"GET", "/rest/v1/note_versions",
                                "select=*&note_id=eq." + note + "&order=version_number.desc.nullslast&limit=1", ""}}));

  // The id in this message is the note's, since there is no version whose id could be named.
  EXPECT_EQ(error_of(wait(versions().fetch_latest_version(empty))),
            (models::MarblewickError{Kind::notFound, "Version with ID '" + empty + "' not found"}));
  // Well formed but not stored, so the call gets as far as the lookup. Malformed ids are refused
  // earlier.
  const std::string missing = "0190a5b2-0000-7000-8000-00000000ffff";
  EXPECT_EQ(error_of(wait(versions().fetch_version(missing))),
            (models::MarblewickError{Kind::notFound, "Version with ID '" + missing + "' not found"}));
  EXPECT_EQ(error_of(wait(versions().is_note_encrypted(missing))),
            (models::MarblewickError{Kind::notFound, "Note with ID '" + missing + "' not found"}));
}

TEST_F(VersionReadsTest, TheEncryptionFlag) {
  // No versions are seeded for either note, so the answer has to come from the note's own row.
  const auto plain = seed_versioned_note(1, "p");
  const auto sealed = seed_versioned_note(1, "s", true);
  EXPECT_EQ(wait(versions().is_note_encrypted(plain)), false);
  EXPECT_EQ(wait(versions().is_note_encrypted(sealed)), true);
}

// ---- comparisons --------------------------------------------------------------------

TEST_F(VersionReadsTest, TheDiffOfTwoVersionsIsTheCoresLineDiffOfTheirTexts) {
  struct Case {
    const char* what;
    std::string from;
    std::string to;
  };
  // Each case strains line matching differently: a line that moves, equal lines that must be
  // counted and not merged, an empty side, and texts that differ only in their final line break.
  const std::array cases = {
      Case{"the same", "a\nb\n", "a\nb\n"},
      Case{"a moved line", "a\nb\nc\n", "b\nc\na\n"},
      Case{"a repeated line dropped", "x\nx\n", "x\n"},
      Case{"one changed", "a\nb\n", "b\nc\n"},
      Case{"from empty", "", "new\n"},
      Case{"the last line break dropped", "a\nb\n", "a\nb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new note for each case lets the version numbers 1 and 2 be used again.
    const auto note = seed_versioned_note(2, "");
    const auto from = seed_version(note, 1, c.from);
    const auto to = seed_version(note, 2, c.to);
    auto diff = wait(versions().diff_versions(from, to));
    ASSERT_TRUE(diff) << test_support::failure_text(diff);
    // The expected value comes from the core's own diff of the plain texts. What is tested is that
    // the service passes the right texts in the right direction and copies the text and both
    // counts.
    const auto expected = merge::diff_lines(c.from, c.to);
    EXPECT_EQ(*diff, (models::VersionDiff{.from_version = 1,
                                          .to_version = 2,
                                          .diff = expected.text,
                                          .additions = expected.additions,
                                          .deletions = expected.deletions}));
  }
}

TEST_F(VersionReadsTest, AMovedLineCountsAsChanged) {
  const auto note = seed_versioned_note(2, "");
  const auto from = seed_version(note, 1, "a\nb\n");
  const auto to = seed_version(note, 2, "b\na\n");
  auto diff = wait(versions().diff_versions(from, to));
  ASSERT_TRUE(diff) << test_support::failure_text(diff);
  // Only one of the two lines can stay matched when they swap places, so the other is one deletion
  // and one addition. Which line stays is left open by checking the sum.
  EXPECT_EQ(diff->additions + diff->deletions, 2U);
  EXPECT_FALSE(diff->diff.empty());
}

TEST_F(VersionReadsTest, SealedVersionsAreComparedOpened) {
  set_up_vault();
  const auto note = seed_versioned_note(2, "", true);
  const auto from = seed_version(note, 1, seal("a\n"));
  const auto to = seed_version(note, 2, seal("a\nb\n"));
  auto diff = wait(versions().diff_versions(from, to));
  ASSERT_TRUE(diff) << test_support::failure_text(diff);
  EXPECT_EQ(diff->diff, merge::diff_lines("a\n", "a\nb\n").text);
  EXPECT_EQ(diff->additions, 1U);
  // Sealed texts compared as stored would differ as a whole and show a deletion too. Opened, "a"
  // is unchanged and only "b" is added.
  EXPECT_EQ(diff->deletions, 0U);
}

TEST_F(VersionReadsTest, EitherMissingVersionFailsTheComparison) {
  const auto note = seed_versioned_note(1, "");
  const auto present = seed_version(note, 1, "a");
  const std::string missing = "0190a5b2-0000-7000-8000-00000000eeee";
  const models::MarblewickError not_found{Kind::notFound, "Version with ID '" + missing + "' not found"};
  // The missing version is tried on each side, and the error has to name the missing id and not
  // the present one.
  EXPECT_EQ(error_of(wait(versions().diff_versions(missing, present))), not_found);
  EXPECT_EQ(error_of(wait(versions().diff_versions(present, missing))), not_found);
}

TEST_F(VersionReadsTest, ThePredecessorIsTheNearestLowerVersionLeft) {
  const auto note = seed_versioned_note(5, "five\n");
  const auto first = seed_version(note, 1, "one\n");
  const auto fifth = seed_version(note, 5, "five\n");
  // Its only version has number 3, so there is something to compare but nothing below it.
  const auto lone = seed_versioned_note(3, "three\n");
  const auto third = seed_version(lone, 3, "three\n");
  emulator_.journal().clear();

  // Versions 2 to 4 are gone.
  auto diff = wait(versions().diff_with_previous(fifth));
  ASSERT_TRUE(diff) << test_support::failure_text(diff);
  // The result has two layers: the call may fail, or it may succeed with no predecessor. Both must
  // be ruled out before the double dereference below.
  ASSERT_TRUE(diff->has_value());
  const auto expected = merge::diff_lines("one\n", "five\n");
  EXPECT_EQ(**diff, (models::VersionDiff{.from_version = 1,
                                         .to_version = 5,
                                         .diff = expected.text,
                                         .additions = expected.additions,
                                         .deletions = expected.deletions}));
  // Asking for numbers below 5, highest first, with a limit of one finds version 1 across the gap.
  // Asking for 5 - 1 = 4 would have found nothing.
  EXPECT_EQ(
      sent(),
      (std::vector<Sent>{
          version_read(fifth),
          {"GET", "/rest/v1/note_versions",
           "select=*&note_id=eq." + note + "&version_number=lt.5&order=version_number.desc.nullslast&limit=1", ""}}));

  emulator_.journal().clear();
  auto of_first = wait(versions().diff_with_previous(first));
  ASSERT_TRUE(of_first) << test_support::failure_text(of_first);
  // Having no predecessor is a successful empty answer, not a notFound error.
  EXPECT_EQ(*of_first, std::nullopt);
  EXPECT_EQ(sent(), (std::vector<Sent>{version_read(first)})) << "no predecessor asked for";

  auto of_lone = wait(versions().diff_with_previous(third));
  ASSERT_TRUE(of_lone) << test_support::failure_text(of_lone);
  // Number 3 alone does not promise a lower version, and finding none gives the same empty answer
  // as for version 1.
  EXPECT_EQ(*of_lone, std::nullopt);
}

TEST_F(VersionReadsTest, WithoutAClientNothingIsSent) {
  // The note and version really exist, so the errors below can only come from the missing client.
  const auto note = seed_versioned_note(1, "one");
  const auto id = seed_version(note, 1, "one");
  emulator_.journal().clear();
  SupabaseClientManager unconfigured(std::make_unique<DaemonTokenStorage>(nullptr, dir_.path()),
                                     ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &worker_});
  // The version service is built on a note service, so that one is given the unconfigured manager
  // too.
  NoteService notes(unconfigured, *encryption_, device_);
  VersionService idle(unconfigured, notes, *encryption_, device_, sleeper_);
  // The calls run while this list is being built, one for each operation, including the restore.
  // Comparing them afterwards lets every failing operation be reported by name.
  const std::vector<std::pair<const char*, models::MarblewickError>> errors = {
      {"list", error_of(wait(idle.fetch_versions(note)))},
      {"read", error_of(wait(idle.fetch_version(id)))},
      {"latest", error_of(wait(idle.fetch_latest_version(note)))},
      {"record", error_of(wait(idle.fetch_version_record(id)))},
      {"flag", error_of(wait(idle.is_note_encrypted(note)))},
      {"previous", error_of(wait(idle.diff_with_previous(id)))},
      {"two", error_of(wait(idle.diff_versions(id, id)))},
      {"restore", error_of(wait(idle.restore_version(id)))},
  };
  for (const auto& [operation, error] : errors) {
    EXPECT_EQ(error, (models::MarblewickError{Kind::notInitialized, ""})) << operation;
  }
  EXPECT_EQ(sent(), std::vector<Sent>{});
}

TEST_F(VersionReadsTest, NothingIsSentWithoutAValidId) {
  // Ids become part of the query string, where the second text would read as a further filter.
  // Both are refused by their form, before a request is made.
  EXPECT_FALSE(wait(versions().fetch_version("1 or 1=1")));
  EXPECT_FALSE(wait(versions().fetch_versions("x&id=neq.0")));
  EXPECT_EQ(sent(), std::vector<Sent>{});
}

}  // namespace
}  // namespace mw::services
