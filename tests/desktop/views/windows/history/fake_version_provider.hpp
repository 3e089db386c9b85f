#pragma once

// A version provider whose calls wait until the test answers them, in the
// order they were made, and which records what each call was given.
// Answering resumes the waiting window at once, inside the answer call.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/note.hpp"
#include "desktop/models/versions.hpp"
#include "desktop/state/providers/note_providers.hpp"
#include "tests/desktop/views/editor/fake_note_editor_provider.hpp"

namespace mw::test {

struct RecordedRestore {
  std::string note_id;
  std::int64_t version_number = 0;
  std::int64_t expected_version = 0;

  friend bool operator==(const RecordedRestore&, const RecordedRestore&) = default;
};

class FakeVersionProvider final : public state::VersionDataProvider {
 public:
  FakeVersionProvider() = default;
  FakeVersionProvider(const FakeVersionProvider&) = delete;
  FakeVersionProvider& operator=(const FakeVersionProvider&) = delete;
  // Before any member goes: a refused call's view may call the fake again.
  ~FakeVersionProvider() override { refuse_all_waiting(); }

  PendingCalls<std::vector<models::NoteVersionInfo>> versions_calls;
  PendingCalls<std::optional<models::VersionDiff>> diff_calls;
  PendingCalls<models::Note> restore_calls;

  std::vector<std::string> listed_notes;
  // (version id, note id) of each diff asked for.
  std::vector<std::pair<std::string, std::string>> diffs_asked;
  std::vector<RecordedRestore> restores;
  // The note's own version, answered at once; a failure when set.
  std::int64_t note_version = 7;
  std::optional<models::MarblewickError> note_version_failure;

  state::ProviderTask<std::vector<models::NoteVersionInfo>> fetch_versions(std::string note_id) override {
    listed_notes.push_back(std::move(note_id));
    co_return co_await versions_calls.push();
  }
  state::ProviderTask<std::int64_t> fetch_note_version(std::string /*note_id*/) override {
    if (note_version_failure) co_return std::unexpected(*note_version_failure);
    co_return note_version;
  }
  state::ProviderTask<models::Note> restore_version(std::string note_id, std::int64_t version_number,
                                                    std::int64_t expected_version) override {
    restores.push_back(RecordedRestore{std::move(note_id), version_number, expected_version});
    co_return co_await restore_calls.push();
  }
  state::ProviderTask<std::optional<models::VersionDiff>> fetch_diff(std::string version_id,
                                                                     std::string note_id) override {
    diffs_asked.emplace_back(std::move(version_id), std::move(note_id));
    co_return co_await diff_calls.push();
  }

  // Refuses every call still waiting, so nothing is left suspended when a
  // test ends.
  void refuse_all_waiting() {
    const models::MarblewickError over{models::MarblewickErrorKind::internal, "the test is over"};
    while (versions_calls.waiting() > 0 || diff_calls.waiting() > 0 || restore_calls.waiting() > 0) {
      if (versions_calls.waiting() > 0) versions_calls.fail(over);
      if (diff_calls.waiting() > 0) diff_calls.fail(over);
      if (restore_calls.waiting() > 0) restore_calls.fail(over);
    }
  }
};

}  // namespace mw::test
