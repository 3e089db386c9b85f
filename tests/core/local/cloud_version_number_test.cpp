// The note's version number set as the cloud has it, on a real notebook in
// a temporary home: every number the history lists, and the note's own,
// reads one text, the one it read before wherever it still names it, and no
// text of the history is lost, whatever the disk does at each step.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/local/store/created_note.hpp"
#include "core/merge/line_diff.hpp"
#include "core/local/store/note_save.hpp"
#include "core/local/store/notes.hpp"
#include "core/local/store/versioned_update.hpp"
#include "core/local/store/versions.hpp"
#include "core/security/validation.hpp"
#include "tests/support/files.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/stepped_file_system.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// What the notebook answers for a note: every listed number with the text
// it reads, the note's version and the text that reads.
struct History {
  std::map<std::int64_t, std::string> listed;
  std::int64_t version = 0;
  std::string present;
};

std::multiset<std::string> texts_of(const History& history) {
  std::multiset<std::string> texts;
  for (const auto& [n, text] : history.listed) texts.insert(text);
  return texts;
}

class CloudVersionNumbers : public ::testing::Test {
 protected:
  void SetUp() override { open(); }

  void open() {
    db_.reset();
    auto opened = Db::single_file((base_ / "data" / "data.redb").string(),
                                  {.paths = test::user_paths(dir_ / "home", dir_ / "config"), .file_system = &steps_});
    ASSERT_TRUE(opened) << opened.error();
    db_ = std::make_unique<Db>(std::move(*opened));
  }

  // A note made and edited twice: snapshots of its first two texts, the
  // third its present text at the version the last edit answered.
  void write_three_texts() {
    auto created = create_note_with_file(*db_, db_->root_id(), "Plan " + std::to_string(++notes_), "one\n");
    ASSERT_TRUE(created) << created.error();
    id_ = created->note.id;
    path_ = *created->path;
    for (const char* text : {"two\n", "three\n"}) {
      auto saved = save_note_text(*db_, {.note_id = id_, .text = text});
      ASSERT_TRUE(saved) << saved.error();
      ASSERT_EQ(saved->outcome, NoteSaved::Outcome::Saved);
      answered_ = saved->version;
    }
  }

  Uuid uuid() const { return *security::validate_uuid(id_); }

  std::string read(std::int64_t n) {
    auto got = fetch_note_version(*db_, ops::FetchNoteVersion{.note_id = id_, .version_number = n});
    EXPECT_TRUE(got) << "version " << n << ": " << got.error();
    return got ? got->content : std::string();
  }

  // The history as a tool sees it, each number read (and diffed with the
  // note's own) as it is listed.
  History history() {
    History seen;
    auto note = fetch_note(*db_, uuid());
    EXPECT_TRUE(note) << note.error();
    if (!note) return seen;
    seen.version = note->version_number;
    seen.present = read(seen.version);
    EXPECT_EQ(seen.present, read_file(path_)) << "the note's version reads its file";
    auto listed = fetch_note_versions(*db_, {.note_id = id_});
    EXPECT_TRUE(listed) << listed.error();
    if (!listed) return seen;
    for (const NoteVersionInfo& info : *listed) {
      seen.listed[info.version_number] = read(info.version_number);
      EXPECT_EQ(seen.listed[info.version_number].size(), info.content_size) << "listed " << info.version_number;
      auto diff = diff_note_versions(*db_, {.note_id = id_, .from_version = info.version_number, .to_version = seen.version});
      EXPECT_TRUE(diff) << "diff from " << info.version_number << ": " << diff.error();
    }
    return seen;
  }

  // The snapshot files on disk, by number: exactly those listed.
  std::set<std::int64_t> snapshot_files() const {
    std::set<std::int64_t> numbers;
    for (const auto& entry : fs::directory_iterator(*db_->versions_dir(id_))) {
      numbers.insert(std::stoll(entry.path().stem().string()));
    }
    return numbers;
  }
  static std::set<std::int64_t> numbers_of(const History& history) {
    std::set<std::int64_t> numbers;
    for (const auto& [n, text] : history.listed) numbers.insert(n);
    return numbers;
  }

  // Every number listed before reads what it read then, but `taken`, which
  // now names the note's text, and so does the note's own number where it
  // is still the note's; the texts of the history are all there, with at
  // most the note's text beside them.
  void expect_every_number_named_before_reads_it(const History& before, std::optional<std::int64_t> taken) {
    std::map<std::int64_t, std::string> named = before.listed;
    if (!taken || taken == before.version) named[before.version] = before.present;
    for (const auto& [n, text] : named) {
      if (n != taken) {
        EXPECT_EQ(read(n), text) << "version " << n << ", named before";
      }
    }
    const History after = history();
    const std::multiset<std::string> had = texts_of(before);
    const std::multiset<std::string> has = texts_of(after);
    EXPECT_TRUE(std::ranges::includes(has, had)) << "every text of the history is kept";
    for (const std::string& text : has) {
      EXPECT_TRUE(had.count(text) > 0 || text == before.present) << "a text from nowhere: " << text;
    }
  }

  // The cloud's version `version` taken as it is, and what must hold after:
  // the note's number reads its file, every number named before what it
  // read, and a snapshot whose number the cloud took is under a new
  // number past every other, its text whole.
  // A disk that failed the removal of a moved snapshot's old name, or a
  // process ended before it, leaves that name (no row has its number):
  // `exact_files` off, only every listed snapshot's file is asked for.
  void expect_set_as_the_cloud_has_it(const History& before, std::int64_t version, bool exact_files = true) {
    const History after = history();
    EXPECT_EQ(after.version, version);
    EXPECT_EQ(after.present, before.present) << "the note's file is untouched";
    expect_every_number_named_before_reads_it(before, version);
    if (before.listed.count(version) && before.listed.at(version) != before.present) {
      EXPECT_EQ(after.listed.count(version), 0U) << "the cloud's number names the note's text";
      std::int64_t highest = before.version;
      for (const auto& [n, text] : before.listed) highest = std::max(highest, n);
      EXPECT_TRUE(std::ranges::any_of(after.listed, [&](const auto& listed) {
        return listed.first > highest && listed.second == before.listed.at(version);
      })) << "moved past every number";
    }
    const std::set<std::int64_t> files = snapshot_files();
    if (exact_files) {
      EXPECT_EQ(files, numbers_of(after)) << "one file for each listed snapshot, no name left over";
    } else {
      EXPECT_TRUE(std::ranges::includes(files, numbers_of(after))) << "a file for each listed snapshot";
    }
  }

  test::TempDir dir_;
  fs::path base_ = dir_.path();
  test::ScopedEnv home_{"HOME", (dir_ / "home").string()};
  test::ScopedEnv config_{"MARBLEWICK_CONFIG_DIR", (dir_ / "config").string()};
  test::SteppedFileSystem steps_;
  std::unique_ptr<Db> db_;
  std::string id_;
  fs::path path_;
  std::int64_t answered_ = 0;
  int notes_ = 0;
};

TEST_F(CloudVersionNumbers, TheCloudsNumberReadsTheNotesTextAndEverySnapshotKeepsItsOwn) {
  struct Case {
    const char* name;
    // The cloud's number, from the note's own (3 here, the snapshots 1
    // and 2).
    std::int64_t version;
    // The cloud's text in the note's file first: that of snapshot n.
    std::optional<std::int64_t> file_as_snapshot;
  };
  const std::vector<Case> cases{
      {"a snapshot holds it with another text", 2, std::nullopt},
      {"the lowest snapshot holds it with another text", 1, std::nullopt},
      {"a snapshot holds it with the file's text", 1, 1},
      {"the note's own number", 3, std::nullopt},
      {"beyond every number", 9, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_three_texts();
    if (HasFatalFailure()) return;
    ASSERT_EQ(answered_, 3);
    if (c.file_as_snapshot) write_file(path_, read(*c.file_as_snapshot));
    const History before = history();
    ASSERT_EQ(numbers_of(before), (std::set<std::int64_t>{1, 2}));

    ASSERT_TRUE(set_note_version_number(*db_, uuid(), c.version));
    expect_set_as_the_cloud_has_it(before, c.version);

    // Edits from the cloud's number answer versions that read their texts,
    // beside every number named before.
    const History set = history();
    std::map<std::int64_t, std::string> named = before.listed;
    for (const auto& [n, text] : set.listed) named[n] = text;
    named[set.version] = set.present;
    for (const char* text : {"four\n", "five\n"}) {
      auto saved = save_note_text(*db_, {.note_id = id_, .text = text});
      ASSERT_TRUE(saved) << saved.error();
      ASSERT_EQ(saved->outcome, NoteSaved::Outcome::Saved);
      EXPECT_GT(saved->version, c.version);
      named[saved->version] = read_file(path_);
      for (const auto& [n, text_named] : named) EXPECT_EQ(read(n), text_named) << "version " << n;
    }
    (void)history();
  }
}

// The cloud's text written over an edit this device answered, as the sync
// does (the replaced text kept, the file written, the cloud's number set):
// the answered version still reads the edit, the cloud's number its text,
// and a snapshot taken next (an editor's unsaved text) takes neither.
TEST_F(CloudVersionNumbers, AVersionAnsweredBeforeTheCloudsTextCameStillReadsIt) {
  write_three_texts();
  ASSERT_FALSE(HasFatalFailure());
  // Each number the note had as a cloud's text came, with its text.
  std::map<std::int64_t, std::string> named{{answered_, read_file(path_)}};
  std::string last_from_cloud;
  // Up, then down below the numbers named so far, the kept text of the
  // last one under a number of its own (an editor's snapshot took the next).
  for (const std::int64_t cloud : {std::int64_t{7}, std::int64_t{2}}) {
    SCOPED_TRACE("the cloud's number " + std::to_string(cloud));
    const History before = history();
    named[before.version] = before.present;
    auto kept = keep_replaced_text(*db_, uuid(), {.text = read_file(path_)});
    ASSERT_TRUE(kept) << kept.error();
    const std::string from_cloud = read_file(path_) + "a line from another device " + std::to_string(cloud) + "\n";
    write_file(path_, from_cloud);
    ASSERT_TRUE(set_note_version_number(*db_, uuid(), cloud));
    last_from_cloud = from_cloud;

    const History after = history();
    EXPECT_EQ(after.present, from_cloud);
    for (const auto& [n, text] : named) {
      EXPECT_EQ(read(n), text) << "version " << n << " reads its text";
    }
    std::multiset<std::string> texts = texts_of(before);
    texts.insert(before.present);
    EXPECT_EQ(texts_of(after), texts) << "the replaced text is kept once";

    auto unsaved = create_note_version(*db_, uuid(), "an editor's unsaved text\n");
    ASSERT_TRUE(unsaved) << unsaved.error();
    EXPECT_GT(unsaved->version_number, cloud);
    EXPECT_EQ(read(cloud), from_cloud) << "the note's number still reads its file";
    for (const auto& [n, text] : named) {
      EXPECT_EQ(read(n), text) << "version " << n << " reads its text";
    }
  }
  // An edit from the cloud's number answers one no text was named by.
  auto saved = save_note_text(*db_, {.note_id = id_, .text = "mine again\n"});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(named.count(saved->version), 0U) << saved->version;
  named[2] = last_from_cloud;
  for (const auto& [n, text] : named) {
    EXPECT_EQ(read(n), text) << "version " << n << " reads its text";
  }
  EXPECT_EQ(read(saved->version), read_file(path_));
}

// Pushes as the sync makes them: an edit answers a version, the cloud takes
// its text and answers its own number, which the note takes without a new
// text. Every number any answer named (each edit's, each cloud's; a later
// one of the same number wins) reads its text and diffs against the
// present text, after every push and after an edit past the last.
TEST_F(CloudVersionNumbers, EveryNumberAPushOrAnEditAnsweredReadsItsTextAndDiffsWithThePresentOne) {
  struct Case {
    const char* name;
    // The cloud's answer to each push, the first of the edit that
    // answered 3 (its snapshots 1 and 2), each later one of a new edit.
    std::vector<std::int64_t> cloud;
  };
  const std::vector<Case> cases{
      {"a push lowers the number below the edit's", {2}},
      {"a push raises it past every number", {5}},
      {"lowered, then raised by the next edit's push", {2, 4}},
      {"raised, then lowered onto the edit's own", {6, 3}},
      {"the cloud answers the edit's own number", {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_three_texts();
    if (HasFatalFailure()) return;
    ASSERT_EQ(answered_, 3);
    // The three texts as the edits left them, before any push.
    std::map<std::int64_t, std::string> named{{1, read(1)}, {2, read(2)}, {3, read_file(path_)}};
    ASSERT_TRUE(named[1].ends_with("one\n") && named[2].ends_with("two\n") && named[3].ends_with("three\n"));
    const auto expect_named_read = [&] {
      auto note = fetch_note(*db_, uuid());
      ASSERT_TRUE(note) << note.error();
      const std::string present = read_file(path_);
      EXPECT_EQ(read(note->version_number), present) << "the note's version reads its file";
      for (const auto& [n, text] : named) {
        EXPECT_EQ(read(n), text) << "version " << n;
        auto diff = diff_note_versions(*db_, {.note_id = id_, .from_version = n, .to_version = note->version_number});
        ASSERT_TRUE(diff) << "diff from " << n << ": " << diff.error();
        auto expected = merge::diff_versions(n, text, note->version_number, present);
        ASSERT_TRUE(expected) << expected.error();
        EXPECT_EQ(*diff, *expected) << "diff from " << n;
      }
      (void)history();
    };
    for (std::size_t push = 0; push < c.cloud.size(); ++push) {
      if (push > 0) {
        const std::string text = "edit " + std::to_string(push) + "\n";
        auto saved = save_note_text(*db_, {.note_id = id_, .text = text});
        ASSERT_TRUE(saved) << saved.error();
        ASSERT_EQ(saved->outcome, NoteSaved::Outcome::Saved);
        named[saved->version] = read_file(path_);
      }
      ASSERT_TRUE(set_note_version_number(*db_, uuid(), c.cloud[push]));
      named[c.cloud[push]] = read_file(path_);
      expect_named_read();
      if (HasFatalFailure()) return;
    }
    auto saved = save_note_text(*db_, {.note_id = id_, .text = "after the pushes\n"});
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_EQ(saved->outcome, NoteSaved::Outcome::Saved);
    EXPECT_EQ(named.count(saved->version), 0U) << "a new edit answers a number no text was named by";
    named[saved->version] = read_file(path_);
    expect_named_read();
    if (HasFatalFailure()) return;
  }
}

// Every call the set makes on the disk fails in turn (EIO), or the process
// ends just before it, on a disk with hard links and on one without: a
// refused set changes nothing, and after any of them every listed number
// reads its text, the note's number its file, and no text is lost.
TEST_F(CloudVersionNumbers, ADiskFailingOrAnEndAtAnyStepLosesNoTextAndLeavesNoNumberUnreadable) {
  enum class Act { Fail, End };
  int run = 0;
  for (const std::optional<int> links : {std::optional<int>(), std::optional<int>(EPERM)}) {
    for (const Act act : {Act::Fail, Act::End}) {
      bool past_the_last = false;
      bool went_through_the_disk = false;
      for (int step = 0; !past_the_last; ++step) {
        SCOPED_TRACE(std::string(links ? "no hard links, " : "hard links, ") +
                     (act == Act::Fail ? "call " : "end before call ") + std::to_string(step));
        base_ = dir_ / ("run-" + std::to_string(++run));
        open();
        ASSERT_FALSE(HasFatalFailure());
        write_three_texts();
        ASSERT_FALSE(HasFatalFailure());
        const History before = history();

        if (act == Act::Fail) {
          steps_.lack({.links = links});
          steps_.restart_count();
          steps_.fail_at(step, EIO);
          auto set = set_note_version_number(*db_, uuid(), 2);
          steps_.fail_at(-1, 0);
          steps_.lack({});
          past_the_last = step >= steps_.calls();
          went_through_the_disk = past_the_last && steps_.first_call("fsync") &&
                                  steps_.first_call(links ? "write" : "linkat") && steps_.first_call("unlinkat");
          if (!set) {
            const History after = history();
            EXPECT_EQ(after.version, before.version) << "a refused set sets nothing";
            expect_every_number_named_before_reads_it(before, std::nullopt);
            EXPECT_EQ(snapshot_files(), numbers_of(after)) << "no name left over";
          } else {
            expect_set_as_the_cloud_has_it(before, 2, past_the_last);
          }
        } else {
          db_.reset();
          const pid_t child = ::fork();
          if (child == 0) {
            open();
            steps_.lack({.links = links});
            steps_.restart_count();
            steps_.end_before(step, 3);
            const bool set = static_cast<bool>(set_note_version_number(*db_, uuid(), 2));
            ::_exit(set ? 0 : 1);
          }
          ASSERT_GT(child, 0);
          int status = 0;
          ASSERT_EQ(::waitpid(child, &status, 0), child);
          ASSERT_TRUE(WIFEXITED(status)) << status;
          past_the_last = WEXITSTATUS(status) == 0;
          EXPECT_NE(WEXITSTATUS(status), 1) << "the set was refused without a failing disk";
          open();
          ASSERT_FALSE(HasFatalFailure());
          const History after = history();
          ASSERT_TRUE(after.version == before.version || after.version == 2) << after.version;
          if (after.version == 2) {
            expect_set_as_the_cloud_has_it(before, 2, past_the_last);
          } else {
            expect_every_number_named_before_reads_it(before, std::nullopt);
          }
        }
        if (HasFailure()) return;
      }
      if (act == Act::Fail) {
        EXPECT_TRUE(went_through_the_disk) << "the set's calls go through the notebook's disk";
      }
    }
  }
}

}  // namespace
}  // namespace mw::local
