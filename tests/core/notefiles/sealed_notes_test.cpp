#include "core/notefiles/sealed_notes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "tests/support/forwarding_backend.hpp"

namespace mw {
namespace {

using encryption::EncryptionKey;

// A notebook whose writes of note texts fail from the `fail_from`-th on.
class FailingWrites : public test::ForwardingBackend {
 public:
  using ForwardingBackend::ForwardingBackend;
  std::size_t fail_from = static_cast<std::size_t>(-1);
  std::size_t writes = 0;
  Result<void> update_note_content(const ops::UpdateNoteContent& request) override {
    if (++writes >= fail_from) return std::unexpected(Error::file_write("disk full"));
    return inner_.update_note_content(request);
  }
};

class SealedNotes : public ::testing::Test {
 protected:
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
  static std::string opened(const EncryptionKey& key, const std::string& text) {
    auto plain = encryption::decrypt_from_text(key, text);
    return plain ? std::string(plain->begin(), plain->end()) : "(not opened)";
  }

  local::LocalBackend notebook_{local::Db::memory().value()};
  EncryptionKey old_key_ = EncryptionKey::generate();
  EncryptionKey new_key_ = EncryptionKey::generate();
};

TEST_F(SealedNotes, ASaveSealsTheTextThenMarksTheNote) {
  const std::string id = note("a", "plain before", false);
  std::string written;
  auto saved = sealed_notes::save_sealed(notebook_, id, "secret", new_key_, [&](std::string text) -> Result<void> {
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
  auto saved = sealed_notes::save_sealed(notebook_, id, "secret", new_key_,
                                         [](std::string) -> Result<void> { return std::unexpected(Error::io("no")); });
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().display(), "io error: no");
  EXPECT_FALSE(local::fetch_note(notebook_, id)->is_encrypted);
  EXPECT_EQ(stored(id), "plain before");
}

TEST_F(SealedNotes, ResealingMovesEverySealedNoteAndLeavesTheRest) {
  const std::string a = note("a", *encryption::encrypt_to_text(old_key_, "first"), true);
  const std::string b = note("b", *encryption::encrypt_to_text(new_key_, "already new"), true);
  const std::string plain = note("plain", "open text", false);
  const std::string lost = note("lost", *encryption::encrypt_to_text(EncryptionKey::generate(), "?"), true);
  const std::string b_before = stored(b);
  const std::string lost_before = stored(lost);

  auto done = sealed_notes::reseal_all(notebook_, old_key_, new_key_);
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
  FailingWrites failing(notebook_);
  failing.fail_from = 2;
  auto stopped = sealed_notes::reseal_all(failing, old_key_, new_key_);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().display(), "file write failed: disk full");
  std::size_t moved = 0;
  for (const auto& id : ids) moved += opened(new_key_, stored(id)) != "(not opened)";
  EXPECT_EQ(moved, 1u) << "the first note went over before the failure";

  auto again = sealed_notes::reseal_all(notebook_, old_key_, new_key_);
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_EQ(again->kept, 1u);
  EXPECT_EQ(again->resealed, 2u);
  EXPECT_EQ(opened(new_key_, stored(ids[0])), "one");
  EXPECT_EQ(opened(new_key_, stored(ids[1])), "two");
  EXPECT_EQ(opened(new_key_, stored(ids[2])), "three");
}

}  // namespace
}  // namespace mw
