// Conflicts read through the C entries: the notebook's records and, while a
// client is connected and answers, the cloud's, named after their local
// notes and opened while the vault is, against the hosted-backend emulator.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/encryption/content_encryption.hpp"
#include "core/ffi/core.hpp"
#include "tests/core/ffi/cloud_boundary.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiConflictInfo;
using ffi::FfiErrorKind;
using Conflicts = std::vector<FfiConflictInfo>;

constexpr std::string_view cloud_conflict_id = "01890f3c-0000-7000-8000-0000000000d1";
constexpr std::string_view other_cloud_conflict_id = "01890f3c-0000-7000-8000-0000000000d2";
// One test asks for this id without ever seeding it; another seeds it last, as the one unresolved
// row.
constexpr std::string_view third_cloud_conflict_id = "01890f3c-0000-7000-8000-0000000000d3";

// The three texts of a conflict seeded in the cloud.
struct CloudContents {
  // The defaults are three different plain texts, so a record with two of its contents swapped
  // would not match.
  std::string base = "base words";
  std::string local = "local words";
  std::string remote = "remote words";
};

// open_notebook() and connect() are separate steps, so each test chooses whether it has a
// notebook, a cloud, both or neither. note() needs the root id from the first, and
// cloud_conflict() the user id from the second. The methods ending in _call return the raw answer
// for tests that expect a failure; their namesakes check the code and unpack the value.
class FfiConflictQueries : public CloudBoundaryTest {
 protected:
  // The root id can be read only once the notebook is adopted, and the notes folder is made here
  // because note() names paths inside it.
  void open_notebook() {
    adopt_notebook(dir_ / "data");
    on_notebook([&](local::LocalBackend& notebook) { root_ = notebook.root_id(); });
    fs::create_directories(dir_ / "notes");
  }
  // The account is added before the client signs in, and its id is kept because every seeded
  // conflict row carries it.
  void connect() {
    user_id_ = emulator_.auth().add_user(cloud_email, cloud_password);
    core_->core->connect_cloud(signed_in_client(), std::string(cloud_email));
  }

  std::string note(std::string_view name) {
    const fs::path path = dir_ / "notes" / (std::string(name) + ".md");
    const Finished made = finish_buffer(mw_core_create_note(core(), text(root_), text(name), text(path.string())));
    EXPECT_EQ(made.code, 0) << made.error().display();
    return made.value<ffi::FfiNote>().id;
  }
  // A conflict of the notebook, made the way a stale edit makes one.
  FfiConflictInfo local_conflict(const std::string& note_id, std::string_view content) {
    // The base version 0 lies below the version 1 a new note starts at, so this first update is
    // already stale and no earlier save is needed to provoke the conflict.
    const Finished updated =
        finish_buffer(mw_core_update_note_content_versioned(core(), text(note_id), text(content), 0));
    EXPECT_EQ(updated.code, 0) << updated.error().display();
    const auto result = updated.value<ffi::FfiUpdateResult>();
    const auto* conflict = std::get_if<ffi::FfiUpdateResult::Conflict>(&result.value);
    EXPECT_NE(conflict, nullptr);
    return conflict != nullptr ? conflict->conflict : FfiConflictInfo{};
  }
  // The row is put straight into the emulator's table without passing through the core. Call
  // connect() first, or user_id_ is still empty and the row belongs to no account.
  void cloud_conflict(std::string_view id, const std::string& note_id, bool resolved = false,
                      const CloudContents& contents = {}) {
    // The three versions differ so that a mix-up between them shows: a test that expects
    // local_version 2 would see 1 or 3.
    emulator_.seed("conflicts", nlohmann::json::array({{{"id", id},
                                                        {"note_id", note_id},
                                                        {"user_id", user_id_},
                                                        {"base_version", 1},
                                                        {"local_version", 2},
                                                        {"remote_version", 3},
                                                        {"base_content", contents.base},
                                                        {"local_content", contents.local},
                                                        {"remote_content", contents.remote},
                                                        {"resolved", resolved}}}));
  }

  Finished unresolved_call() { return finish_buffer(mw_core_get_unresolved_conflicts(core())); }
  Finished note_conflicts_call(const std::string& note_id) {
    return finish_buffer(mw_core_get_note_conflicts(core(), text(note_id)));
  }
  Finished conflict_call(std::string_view id) { return finish_buffer(mw_core_get_conflict(core(), text(id))); }
  Finished has_unresolved_call(const std::string& note_id) {
    return finish_i8(mw_core_has_unresolved_conflicts(core(), text(note_id)));
  }

  Conflicts unresolved() { return listed(unresolved_call()); }
  Conflicts note_conflicts(const std::string& note_id) { return listed(note_conflicts_call(note_id)); }
  // On failure the test is marked failed and a default record comes back, so callers can go on
  // comparing fields without unpacking an error.
  FfiConflictInfo conflict(std::string_view id) {
    const Finished found = conflict_call(id);
    EXPECT_EQ(found.code, 0) << found.error().display();
    return found.code == 0 ? found.value<FfiConflictInfo>() : FfiConflictInfo{};
  }
  bool has_unresolved(const std::string& note_id) {
    const Finished checked = has_unresolved_call(note_id);
    EXPECT_EQ(checked.code, 0) << checked.error().display();
    return checked.number != 0;
  }
  // A failed call gives an empty list besides the recorded failure, so tests that index into the
  // result first assert its size.
  static Conflicts listed(const Finished& finished) {
    EXPECT_EQ(finished.code, 0) << finished.error().display();
    return finished.code == 0 ? finished.value<Conflicts>() : Conflicts{};
  }
  // The ids are sorted because the order of the listing is not what these tests check; expected
  // lists must be sorted too.
  static std::vector<std::string> ids_of(const Conflicts& conflicts) {
    std::vector<std::string> ids;
    for (const auto& conflict : conflicts) ids.push_back(conflict.id);
    std::ranges::sort(ids);
    return ids;
  }

  std::string root_;
  std::string user_id_;
};

TEST_F(FfiConflictQueries, TheCloudsAnswerEvenEmptyKeepsTheNotebooksAndNamesComeFromTheNotebook) {
  open_notebook();
  const std::string plan = note("Plan");
  const FfiConflictInfo made = local_conflict(plan, "stale edit");
  connect();

  // No cloud row is seeded yet, so the cloud answers with an empty list. That counts as an answer,
  // yet the notebook's conflict must still be listed.
  EXPECT_EQ(ids_of(unresolved()), std::vector<std::string>{made.id});
  EXPECT_EQ(ids_of(note_conflicts(plan)), std::vector<std::string>{made.id});
  EXPECT_TRUE(has_unresolved(plan));

  cloud_conflict(cloud_conflict_id, plan);
  // This row belongs to a note the notebook doesn't have, which is the case where no name can be
  // found.
  cloud_conflict(other_cloud_conflict_id, std::string(unknown_id));
  const Conflicts both = unresolved();
  std::vector<std::string> expected{made.id, std::string(cloud_conflict_id), std::string(other_cloud_conflict_id)};
  std::ranges::sort(expected);
  // The ids are asserted before the loop, because the loop takes every record other than made.id
  // for a seeded cloud row.
  ASSERT_EQ(ids_of(both), expected);
  for (const FfiConflictInfo& record : both) {
    if (record.id == made.id) {
      EXPECT_EQ(record.location, ffi::FfiConflictLocation::Notebook);
      EXPECT_EQ(record.local_content, "stale edit");
      continue;
    }
    EXPECT_EQ(record.location, ffi::FfiConflictLocation::Cloud);
    EXPECT_EQ(record.local_version, 2);
    EXPECT_EQ(record.remote_content, "remote words");
    if (record.note_id == plan) {
      EXPECT_EQ(record.note_name, "Plan");
    } else {
      EXPECT_EQ(record.note_name, std::nullopt) << "no such note on this device";
    }
  }
  EXPECT_EQ(conflict(cloud_conflict_id).note_name, "Plan");
  // ids_of() sorts, and made.id may fall on either side of the seeded id, so min and max put the
  // expected pair in the same order. The row of the unknown note must be absent.
  EXPECT_EQ(ids_of(note_conflicts(plan)), (std::vector<std::string>{std::min(made.id, std::string(cloud_conflict_id)),
                                                                     std::max(made.id, std::string(cloud_conflict_id))}));
}

TEST_F(FfiConflictQueries, WithoutACloudTheNotebookAnswersAndNothingIsLogged) {
  open_notebook();
  const std::string plan = note("Plan");
  const std::string other = note("Other");
  const FfiConflictInfo made = local_conflict(plan, "stale edit");
  // The capture starts after the notes and the conflict are made, so it holds only what the
  // queries log.
  LogCapture log;

  const Conflicts all = unresolved();
  ASSERT_EQ(all.size(), 1U);
  EXPECT_EQ(all[0].id, made.id);
  EXPECT_EQ(all[0].note_name, "Plan");
  EXPECT_EQ(all[0].local_content, "stale edit");
  EXPECT_EQ(all[0].remote_content, made.remote_content);

  EXPECT_EQ(ids_of(note_conflicts(plan)), std::vector<std::string>{made.id});
  // The second note has no conflict, which shows that the per-note list and check look at the note
  // asked for and not at the whole notebook.
  EXPECT_TRUE(note_conflicts(other).empty());
  const FfiConflictInfo one = conflict(made.id);
  EXPECT_EQ(one.note_name, "Plan");
  EXPECT_EQ(one.local_content, "stale edit");
  EXPECT_TRUE(has_unresolved(plan));
  EXPECT_FALSE(has_unresolved(other));
  // Using the notebook because no client is connected is the normal path, so unlike a failed
  // request it brings no warning.
  EXPECT_TRUE(log.lines_starting("warning ").empty()) << log.text();
}

TEST_F(FfiConflictQueries, AFailingCloudIsOneWarningThenTheNotebooksAnswer) {
  open_notebook();
  const std::string plan = note("Plan");
  const FfiConflictInfo made = local_conflict(plan, "stale edit");
  connect();
  cloud_conflict(cloud_conflict_id, plan);
  // Reads of the conflicts table now answer 500. The seeded row exists but can't be fetched, so
  // its id must not appear in the results below.
  emulator_.add_fault({.method = "GET", .path = "/rest/v1/conflicts", .status = 500});

  // Each case pairs a query with the warning it logs when it falls back; the wording differs for
  // each entry, so the log tells which one it was.
  struct Case {
    std::string_view warning;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"Failed to fetch conflicts from Supabase, falling back to local",
       [&] { EXPECT_EQ(ids_of(unresolved()), std::vector<std::string>{made.id}); }},
      {"Failed to fetch note conflicts from Supabase, falling back to local",
       [&] { EXPECT_EQ(ids_of(note_conflicts(plan)), std::vector<std::string>{made.id}); }},
      {"Failed to fetch conflict from Supabase, falling back to local",
       [&] { EXPECT_EQ(conflict(made.id).note_name, "Plan"); }},
      {"Failed to check conflicts in Supabase, falling back to local", [&] { EXPECT_TRUE(has_unresolved(plan)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    // A new capture for each case keeps the counts separate; with a shared one the second case
    // would already find two warnings.
    LogCapture log;
    c.call();
    // The first count looks for the expected text followed by the error, the second for warnings
    // of any text. Both being 1 means the expected warning is the only one.
    EXPECT_EQ(log.lines_starting("warning " + std::string(c.warning) + " error=").size(), 1U) << log.text();
    EXPECT_EQ(log.lines_starting("warning ").size(), 1U) << log.text();
  }
}

TEST_F(FfiConflictQueries, NeitherACloudNorANotebookIsNotInitialized) {
  const std::string note_id(unknown_id);
  // With nothing to ask, the entries must fail rather than answer with an empty list or a zero,
  // which would read as a note without conflicts.
  expect_failure(unresolved_call(), FfiErrorKind::NotInitialized, "", "unresolved");
  expect_failure(note_conflicts_call(note_id), FfiErrorKind::NotInitialized, "", "note conflicts");
  expect_failure(conflict_call(cloud_conflict_id), FfiErrorKind::NotInitialized, "", "one conflict");
  expect_failure(has_unresolved_call(note_id), FfiErrorKind::NotInitialized, "", "has unresolved");
}

TEST_F(FfiConflictQueries, ACloudWithoutANotebookAnswersWithoutNames) {
  // No notebook is opened, so there is nowhere to look up a note's name, and the records must
  // still come back with their contents.
  connect();
  const std::string note_id(unknown_id);
  cloud_conflict(cloud_conflict_id, note_id);
  const Conflicts hosted = unresolved();
  ASSERT_EQ(hosted.size(), 1U);
  EXPECT_EQ(hosted[0].id, cloud_conflict_id);
  EXPECT_EQ(hosted[0].location, ffi::FfiConflictLocation::Cloud);
  EXPECT_EQ(hosted[0].note_name, std::nullopt);
  EXPECT_EQ(hosted[0].base_content, "base words");
  const FfiConflictInfo one = conflict(cloud_conflict_id);
  EXPECT_EQ(one.note_id, note_id);
  EXPECT_EQ(one.note_name, std::nullopt);
  EXPECT_TRUE(has_unresolved(note_id));
}

TEST_F(FfiConflictQueries, AConflictNeitherSideKnowsIsTheNotebooksNotFoundAfterOneWarning) {
  open_notebook();
  connect();
  LogCapture log;
  // The cloud is connected and no fault is set, but it has no such row. That miss is handled like
  // a failed fetch: one warning, then the notebook is asked, and its own not-found error is what
  // the caller gets.
  expect_failure(conflict_call(third_cloud_conflict_id), FfiErrorKind::DatabaseError,
                 "conflict not found: " + std::string(third_cloud_conflict_id));
  EXPECT_EQ(log.lines_starting("warning Failed to fetch conflict from Supabase, falling back to local error=").size(),
            1U)
      << log.text();
}

TEST_F(FfiConflictQueries, TheCloudCheckJudgesEveryConflictOfTheNote) {
  connect();
  const std::string note_id(unknown_id);
  // With two resolved rows the check must say no although the note has conflicts. Adding one
  // unresolved row turns it to yes, while the list goes from 2 to 3 because it doesn't filter on
  // the flag.
  cloud_conflict(cloud_conflict_id, note_id, true);
  cloud_conflict(other_cloud_conflict_id, note_id, true);
  EXPECT_FALSE(has_unresolved(note_id));
  EXPECT_EQ(note_conflicts(note_id).size(), 2U) << "resolved ones are the note's conflicts too";
  cloud_conflict(third_cloud_conflict_id, note_id, false);
  EXPECT_TRUE(has_unresolved(note_id));
  EXPECT_EQ(note_conflicts(note_id).size(), 3U);
}

TEST_F(FfiConflictQueries, SealedContentsOpenOnlyWhileTheVaultIsAndOthersPassAsStored) {
  connect();
  const std::string note_id(unknown_id);
  auto key = encryption::EncryptionKey::generate();
  auto sealed = encryption::encrypt_to_text(key, "secret words");
  ASSERT_TRUE(sealed);
  // The three fields cover three cases: text that isn't base64, text sealed with the key below,
  // and base64 that was not sealed with it. Only the second may change when the key is held.
  const CloudContents stored{.base = "plain words, not base64",
                             .local = *sealed,
                             .remote = "SGVsbG8gd29ybGQgaG93IGFyZSB5b3UgdG9kYXk/"};
  cloud_conflict(cloud_conflict_id, note_id, false, stored);

  // The locked round has to come first: the key is moved into the core and not taken back, so in
  // the other order both rounds would run unlocked.
  for (const bool unlocked : {false, true}) {
    SCOPED_TRACE(unlocked ? "unlocked" : "locked");
    if (unlocked) core_->core->hold_key(std::move(key));
    const Conflicts all = unresolved();
    const Conflicts of_note = note_conflicts(note_id);
    ASSERT_EQ(all.size(), 1U);
    ASSERT_EQ(of_note.size(), 1U);
    // The same record is read through all three entries that return contents, so each of them has
    // to open sealed text.
    for (const FfiConflictInfo& record : {all[0], of_note[0], conflict(cloud_conflict_id)}) {
      EXPECT_EQ(record.base_content, stored.base);
      // While locked, the sealed text is passed on as stored and the call still succeeds.
      EXPECT_EQ(record.local_content, unlocked ? "secret words" : stored.local);
      EXPECT_EQ(record.remote_content, stored.remote) << "base64 that does not open stays";
    }
  }
}

// The editor's saves over a version another writer moved past: the first is
// a conflict, and every later save of the same text refreshes that one row,
// however the note is sealed; another text gets a row of its own.
TEST_F(FfiConflictQueries, EverySaveOfOneUnresolvedTextIsOneRow) {
  open_notebook();
  // The plain round runs first, before the core holds any key; the sealed round then repeats the
  // same saves on a note of its own.
  for (const bool sealed : {false, true}) {
    SCOPED_TRACE(sealed ? "sealed" : "plain");
    const std::string id = note(sealed ? "sealed" : "plain");
    const fs::path path = dir_ / "notes" / (sealed ? "sealed.md" : "plain.md");
    if (sealed) {
      auto key = encryption::EncryptionKey::generate();
      std::ifstream made(path, std::ios::binary);
      const std::string file{std::istreambuf_iterator<char>(made), std::istreambuf_iterator<char>()};
      // An unreadable file would give an empty string here, and the round would go on with a
      // sealed note that has no contents.
      ASSERT_FALSE(file.empty());
      on_notebook([&](local::LocalBackend& notebook) {
        // The notebook's record and the file have to agree, so the note is marked encrypted and
        // its file is replaced with sealed text before any save.
        ASSERT_TRUE(
            notebook.set_note_encryption_status({.note_id = id, .is_encrypted = true, .encryption_version = 1}));
      });
      // The whole file as created is sealed, not just the typed text. This must come before the
      // next line, which moves the key away.
      std::ofstream(path, std::ios::binary | std::ios::trunc) << encryption::encrypt_to_text(key, file).value();
      core_->core->hold_key(std::move(key));
    }
    // Every save goes through the same entry with the version the editor claims to have read; the
    // tests vary only the text.
    const auto save = [&](std::string_view typed, std::int64_t version) {
      return finish_buffer(mw_core_save_note_text(core(), text(id), text(typed), 1, value(std::optional(version)),
                                                  value(std::optional<std::string>()), 0, 0));
    };
    // Turning the answer into a word lets a failed call show its error in the comparison. Anything
    // that succeeds without being a conflict counts as "saved".
    const auto saved_as = [](const Finished& finished) -> std::string {
      if (finished.code != 0) return "failed: " + finished.error().display();
      const auto answer = finished.value<ffi::FfiNoteSaved>();
      return std::holds_alternative<ffi::FfiNoteSaved::Conflict>(answer.value) ? "conflict" : "saved";
    };
    // This stays at 1 for the whole round. The other writer's save below moves the note past it,
    // so all later saves with it are stale.
    const std::int64_t read_at = 1;
    ASSERT_EQ(saved_as(save("the other writer's\n", read_at)), "saved");

    // A conflict, then three autosaves of the same text, then another text.
    for (int n = 0; n < 4; ++n) EXPECT_EQ(saved_as(save("mine\n", read_at)), "conflict") << n;
    // Four conflict answers for the same text have left a single row.
    EXPECT_EQ(note_conflicts(id).size(), 1U);
    EXPECT_EQ(saved_as(save("mine, typed on\n", read_at)), "conflict");
    // Going back to the first text after a different one must find the older row again. If only
    // the latest row were compared, this save would add a third.
    EXPECT_EQ(saved_as(save("mine\n", read_at)), "conflict");
    const Conflicts rows = note_conflicts(id);
    // Six saves ended in a conflict, five with "mine\n" and one with "mine, typed on\n", which
    // makes two rows.
    ASSERT_EQ(rows.size(), 2U);
    std::vector<std::string> kept;
    for (const FfiConflictInfo& row : rows) kept.push_back(row.local_content);
    std::ranges::sort(kept);
    // Only the end of each text is compared, so whatever is stored ahead of the typed words
    // doesn't matter. The two endings can't be confused, since "mine, typed on\n" does not end
    // with "mine\n". In the sealed round this also needs the contents opened with the held key.
    for (const std::string& local : kept) {
      EXPECT_TRUE(local.ends_with("mine\n") || local.ends_with("mine, typed on\n")) << local;
    }
    // The check above would accept the same text twice, so this one makes sure the two rows
    // differ.
    EXPECT_NE(kept[0], kept[1]);
  }
}

}  // namespace
}  // namespace mw::test
