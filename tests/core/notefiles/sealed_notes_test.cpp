/*
 * Checks that note texts are stored encrypted under a key and can be moved from an old key to a
 * new one, against a real local backend. One fixture uses an in-memory database and looks at the
 * notes alone; the other keeps a database file and snapshot files in a temporary directory and
 * follows the version snapshots too. The tests seed notes, run `save_sealed` or `reseal_all`, then
 * read the stored text back and decrypt it with a chosen key. Two tests stop a pass midway with a
 * failing write and run it again, so the counts show what the second pass found already done.
 */
#include "core/notefiles/sealed_notes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "tests/support/forwarding_backend.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw {
namespace {

using encryption::EncryptionKey;

// Gives a marker instead of failing when the key does not open the text, so that a wrong key or a
// text that is no ciphertext can be compared like any other value.
std::string opened(const EncryptionKey& key, const std::string& text) {
  auto plain = encryption::decrypt_from_text(key, text);
  return plain ? std::string(plain->begin(), plain->end()) : "(not opened)";
}

// A notebook whose writes of note texts fail from the `fail_from`-th on.
class FailingWrites : public test::ForwardingBackend {
 public:
  using ForwardingBackend::ForwardingBackend;
  // Counted from 1: a value of 2 lets the first write through and fails the second. The default is
  // the largest `size_t`, so nothing fails until a test sets it.
  std::size_t fail_from = static_cast<std::size_t>(-1);
  std::size_t writes = 0;
  Result<void> update_note_content(const ops::UpdateNoteContent& request) override {
    // The count goes up before the comparison and refused writes count too, so once the limit is
    // reached later writes keep failing. The wrapped notebook is not touched by a refused write.
    if (++writes >= fail_from) return std::unexpected(Error::file_write("disk full"));
    return inner_.update_note_content(request);
  }
};

class SealedNotes : public ::testing::Test {
 protected:
  // Stores `stored` exactly as given and encrypts nothing: with `sealed` true the caller must pass
  // ciphertext, because only the mark is added here.
  std::string note(const std::string& name, const std::string& stored, bool sealed) {
    auto made = notebook_.add_note({.directory_id = notebook_.root_id(), .name = name});
    EXPECT_TRUE(made) << made.error().display();
    EXPECT_TRUE(notebook_.update_note_content({.note_id = made->id, .content = stored}));
    if (sealed) {
      EXPECT_TRUE(sealed_notes::mark_sealed(notebook_, made->id));
    }
    return made->id;
  }
  std::string stored(const std::string& id) { return notebook_.fetch_note_content({.note_id = id}).value(); }

  local::LocalBackend notebook_{local::Db::memory().value()};
  // Two separately generated keys, so a text sealed under one does not open under the other, and
  // the key that opens it tells whether it was moved.
  EncryptionKey old_key_ = EncryptionKey::generate();
  EncryptionKey new_key_ = EncryptionKey::generate();
};

TEST_F(SealedNotes, ASaveSealsTheTextThenMarksTheNote) {
  const std::string id = note("a", "plain before", false);
  std::string written;
  auto saved = sealed_notes::save_sealed(notebook_, id, "secret", new_key_, [&](std::string text) -> Result<void> {
    // Copied before the move below, so that the text handed to the callback can be compared with
    // what the notebook holds. The callback receives the ciphertext, not "secret".
    written = text;
    return notebook_.update_note_content({.note_id = id, .content = std::move(text)});
  });
  ASSERT_TRUE(saved) << saved.error().display();
  EXPECT_EQ(opened(new_key_, stored(id)), "secret");
  EXPECT_EQ(stored(id), written);
  auto row = local::fetch_note(notebook_, id);
  EXPECT_TRUE(row->is_encrypted);
  EXPECT_EQ(row->encryption_version, sealed_notes::sealed_encryption_version);
}

TEST_F(SealedNotes, AFailedWriteLeavesTheNoteUnmarked) {
  const std::string id = note("a", "plain before", false);
  // The callback stands for a write that fails. The mark may only follow a successful write: set
  // earlier, it would leave "plain before" in place but flagged as ciphertext.
  auto saved = sealed_notes::save_sealed(notebook_, id, "secret", new_key_,
                                         [](std::string) -> Result<void> { return std::unexpected(Error::io("no")); });
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().display(), "io error: no");
  EXPECT_FALSE(local::fetch_note(notebook_, id)->is_encrypted);
  EXPECT_EQ(stored(id), "plain before");
}

// One note for each outcome: `a` opens with the old key and is resealed, `b` already opens with
// the new key and is kept, `lost` opens with neither and is unreadable. `plain` carries no mark
// and enters no count, so four notes add up to three.
TEST_F(SealedNotes, ResealingMovesEverySealedNoteAndLeavesTheRest) {
  const std::string a = note("a", *encryption::encrypt_to_text(old_key_, "first"), true);
  const std::string b = note("b", *encryption::encrypt_to_text(new_key_, "already new"), true);
  const std::string plain = note("plain", "open text", false);
  // The key is dropped as soon as the text is sealed, so neither key of the fixture can open it.
  const std::string lost = note("lost", *encryption::encrypt_to_text(EncryptionKey::generate(), "?"), true);
  // The raw ciphertexts are kept because decrypting `b` afterwards could not tell an untouched
  // text from one sealed again under the same key.
  const std::string b_before = stored(b);
  const std::string lost_before = stored(lost);

  auto done = sealed_notes::reseal_all(notebook_, old_key_, new_key_);
  // A note that no key opens is counted and does not make the pass fail.
  ASSERT_TRUE(done) << done.error().display();
  EXPECT_EQ(done->resealed, 1u);
  EXPECT_EQ(done->kept, 1u);
  EXPECT_EQ(done->unreadable, 1u);
  EXPECT_EQ(opened(new_key_, stored(a)), "first");
  EXPECT_EQ(stored(b), b_before);
  EXPECT_EQ(stored(plain), "open text");
  EXPECT_EQ(stored(lost), lost_before);
}

TEST_F(SealedNotes, AResealStoppedByAFailedWriteFinishesWhenRunAgain) {
  std::vector<std::string> ids;
  for (const char* text : {"one", "two", "three"}) {
    ids.push_back(note(text, *encryption::encrypt_to_text(old_key_, text), true));
  }
  // Wrapped only after the notes are seeded through `notebook_`, so the seeding writes are not
  // counted and write 1 is the first one of the pass.
  FailingWrites failing(notebook_);
  failing.fail_from = 2;
  auto stopped = sealed_notes::reseal_all(failing, old_key_, new_key_);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().display(), "file write failed: disk full");
  std::size_t moved = 0;
  // Each comparison adds 0 or 1. Counting the moved notes avoids relying on the order in which the
  // pass visits them.
  for (const auto& id : ids) moved += opened(new_key_, stored(id)) != "(not opened)";
  EXPECT_EQ(moved, 1u) << "the first note went over before the failure";

  // The same two keys are given again: the note already moved opens with the new key and is kept,
  // while the other two still need the old key. The old key must therefore stay available until a
  // pass succeeds.
  auto again = sealed_notes::reseal_all(notebook_, old_key_, new_key_);
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_EQ(again->kept, 1u);
  EXPECT_EQ(again->resealed, 2u);
  EXPECT_EQ(opened(new_key_, stored(ids[0])), "one");
  EXPECT_EQ(opened(new_key_, stored(ids[1])), "two");
  EXPECT_EQ(opened(new_key_, stored(ids[2])), "three");
}

// ---- the notes' version snapshots ------------------------------------------------

// A notebook that keeps snapshots: a single-file database with its note and
// snapshot files in a temporary directory.
class SealedSnapshots : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = local::Db::single_file((dir_.path() / "data.redb").string());
    ASSERT_TRUE(db) << db.error().display();
    notebook_ = std::make_unique<local::LocalBackend>(std::move(*db));
  }

  // A note made plain (its first snapshot is that plain text), then saved
  // sealed under the old key once per text, each save keeping its sealed
  // text as a snapshot, as the application's save does.
  std::string saved_sealed(const std::string& name, const std::vector<std::string>& texts) {
    auto made = local::create_note_with_file(*notebook_, notebook_->root_id(), name, "a plain draft\n");
    EXPECT_TRUE(made) << made.error().display();
    if (!made) return {};
    const std::string id = made->note.id;
    for (const std::string& text : texts) {
      auto saved = sealed_notes::save_sealed(*notebook_, id, text, old_key_, [&](std::string sealed) -> Result<void> {
        // The note takes a copy because the same ciphertext is moved into the snapshot below. If
        // the note's write fails, its error is returned and no snapshot is made.
        if (auto written = notebook_->update_note_content({.note_id = id, .content = sealed}); !written) {
          return written;
        }
        auto kept = notebook_->create_note_version({.note_id = id, .content = std::move(sealed)});
        // The version call has a different result type, so its error is wrapped anew for the
        // `Result<void>` that the callback returns.
        if (!kept) return std::unexpected(std::move(kept.error()));
        return {};
      });
      EXPECT_TRUE(saved) << saved.error().display();
    }
    return id;
  }

  // The note's snapshot texts as stored, lowest number first.
  std::vector<std::string> snapshots(const std::string& id) {
    auto listed = notebook_->fetch_note_versions({.note_id = id});
    EXPECT_TRUE(listed) << listed.error().display();
    if (!listed) return {};
    std::vector<std::int64_t> numbers;
    for (const auto& info : *listed) numbers.push_back(info.version_number);
    // Sorting makes the positions independent of the listing's order, which lets callers take
    // index 0 as the plain draft.
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::string> texts;
    for (const std::int64_t n : numbers) {
      auto snapshot = notebook_->fetch_note_version({.note_id = id, .version_number = n});
      // A snapshot that cannot be read keeps its place as a marker, so the later texts do not
      // shift.
      texts.push_back(snapshot ? snapshot->content : "(unreadable)");
    }
    return texts;
  }

  // The sealed snapshots (all but the plain first one) opened with `key`.
  std::vector<std::string> opened_snapshots(const std::string& id, const EncryptionKey& key) {
    std::vector<std::string> texts = snapshots(id);
    // With the draft removed, position i matches the i-th text given to `saved_sealed`. The check
    // for empty guards the erase when listing failed.
    if (!texts.empty()) texts.erase(texts.begin());
    for (std::string& text : texts) text = opened(key, text);
    return texts;
  }

  // The callable captures the fixture through `this`, so it must not be used after the test object
  // is gone.
  sealed_notes::ReplaceSnapshotText replace_in_notebook() {
    return [this](const std::string& id, std::int64_t n, std::string text) {
      return local::replace_note_version_text(*notebook_, id, n, text);
    };
  }

  // Declared before the notebook, so it is destroyed after it: the database is closed before its
  // directory goes away.
  test::TempDir dir_;
  std::unique_ptr<local::LocalBackend> notebook_;
  EncryptionKey old_key_ = EncryptionKey::generate();
  EncryptionKey new_key_ = EncryptionKey::generate();
};

TEST_F(SealedSnapshots, EverySealedSnapshotFollowsTheNoteToTheNewKey) {
  const std::vector<std::string> texts = {"first words\n", "second words\n", "third words\n"};
  const std::string id = saved_sealed("diary", texts);
  const std::string plain_before = snapshots(id).at(0);
  ASSERT_EQ(opened_snapshots(id, old_key_), texts);

  auto done = sealed_notes::reseal_all(*notebook_, old_key_, new_key_, replace_in_notebook());
  ASSERT_TRUE(done) << done.error().display();
  EXPECT_EQ(done->resealed, 1u);
  // Three saves on top of the plain draft make four snapshots: three are resealed and the draft is
  // counted as unreadable, which leaves its text as it was.
  EXPECT_EQ(done->snapshots.resealed, 3u);
  EXPECT_EQ(done->snapshots.kept, 0u);
  EXPECT_EQ(done->snapshots.unreadable, 1u) << "the plain draft from before the sealing";
  EXPECT_EQ(opened_snapshots(id, new_key_), texts);
  EXPECT_EQ(snapshots(id).at(0), plain_before);
  EXPECT_EQ(opened(new_key_, notebook_->fetch_note_content({.note_id = id}).value()), texts.back());

  auto listed = notebook_->fetch_note_versions({.note_id = id});
  ASSERT_TRUE(listed);
  // Replacing a snapshot's text must also update its recorded size, so each listed size is
  // compared with the text that is really stored.
  for (const auto& info : *listed) {
    auto snapshot = notebook_->fetch_note_version({.note_id = id, .version_number = info.version_number});
    EXPECT_EQ(info.content_size, snapshot->content.size()) << "the recorded size of snapshot " << info.version_number;
  }

  // Without the replacement, as the terminal UI calls it, snapshots stay.
  auto other = EncryptionKey::generate();
  // Here `new_key_` plays the old key. The note itself moves on to `other`, while its snapshots
  // stay under `new_key_` and all three counts are zero.
  auto notes_only = sealed_notes::reseal_all(*notebook_, new_key_, other);
  ASSERT_TRUE(notes_only) << notes_only.error().display();
  EXPECT_EQ(notes_only->snapshots.resealed + notes_only->snapshots.kept + notes_only->snapshots.unreadable, 0u);
  EXPECT_EQ(opened_snapshots(id, new_key_), texts);
}

TEST_F(SealedSnapshots, AResealStoppedAmongTheSnapshotsFinishesWhenRunAgain) {
  const std::vector<std::string> first = {"a one\n", "a two\n", "a three\n"};
  const std::vector<std::string> second = {"b one\n", "b two\n", "b three\n"};
  const std::string a = saved_sealed("a", first);
  const std::string b = saved_sealed("b", second);

  std::size_t replaced = 0;
  const sealed_notes::ReplaceSnapshotText real = replace_in_notebook();
  auto stopped = sealed_notes::reseal_all(*notebook_, old_key_, new_key_,
                                          [&](const std::string& id, std::int64_t n, std::string text) -> Result<void> {
                                            // The first replacement is real and the second fails,
                                            // so one of the six sealed snapshots has moved when
                                            // the pass stops.
                                            if (++replaced >= 2) return std::unexpected(Error::file_write("disk full"));
                                            return real(id, n, std::move(text));
                                          });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().display(), "file write failed: disk full");

  auto again = sealed_notes::reseal_all(*notebook_, old_key_, new_key_, real);
  ASSERT_TRUE(again) << again.error().display();
  // The interrupted note counts as kept, so its own text had moved before its snapshots. The
  // second pass must still visit the snapshots of a kept note: one is found done and 6 - 1 = 5 are
  // resealed.
  EXPECT_EQ(again->kept, 1u) << "the note whose snapshots were under way";
  EXPECT_EQ(again->resealed, 1u);
  EXPECT_EQ(again->snapshots.kept, 1u) << "the snapshot done before the failure";
  EXPECT_EQ(again->snapshots.resealed, 5u);
  EXPECT_EQ(opened_snapshots(a, new_key_), first);
  EXPECT_EQ(opened_snapshots(b, new_key_), second);
  EXPECT_EQ(opened(new_key_, notebook_->fetch_note_content({.note_id = a}).value()), first.back());
  EXPECT_EQ(opened(new_key_, notebook_->fetch_note_content({.note_id = b}).value()), second.back());
}

TEST_F(SealedSnapshots, ASnapshotWhoseFileIsGoneIsCountedAndTheOthersStillGo) {
  const std::vector<std::string> texts = {"kept one\n", "lost two\n", "kept three\n"};
  const std::string id = saved_sealed("gap", texts);
  // The draft is snapshot 1, so number 3 belongs to the second sealed text. Only the file is
  // removed; the database still lists the snapshot.
  std::filesystem::remove(*notebook_->db().version_file_path(id, 3));

  auto done = sealed_notes::reseal_all(*notebook_, old_key_, new_key_, replace_in_notebook());
  ASSERT_TRUE(done) << done.error().display();
  EXPECT_EQ(done->snapshots.resealed, 2u);
  EXPECT_EQ(done->snapshots.unreadable, 2u) << "the plain draft and the snapshot without its file";
  // The missing file reads as "(unreadable)", which is no ciphertext, so `opened` turns it into
  // "(not opened)" at its own position.
  EXPECT_EQ(opened_snapshots(id, new_key_), (std::vector<std::string>{"kept one\n", "(not opened)", "kept three\n"}));
}

}  // namespace
}  // namespace mw
