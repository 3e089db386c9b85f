/*
 * Drives the dictation settings store over an ini file and a model folder in a temporary home,
 * with local HTTP servers in place of the model host. The fixture builds each store on its current
 * QSettings and counts the store's change callbacks, so a test can tell a write from an announced
 * change. Settings tests write through the store or put raw text under its key, then load. Model
 * tests place files in the folder or download them, and read the outcome from the listing, whose
 * tasks QCoro::waitFor runs to their end on the test's thread.
 */
#include "desktop/services/dictation/settings_store.hpp"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QSettings>
#include <QString>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/dictation/models.hpp"
#include "core/platform/user_paths.hpp"
#include "core/security/integrity.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/files.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/streaming_http_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::services {
namespace {

namespace fs = std::filesystem;
using models::DictationSettings;
using models::ModelSize;

// A file the model store takes for a usable model: the ggml magic and just
// over the least size it accepts.
std::string usable_model_bytes() {
  // The filler comes on top of the four magic bytes, so the result is min_model_file_bytes + 4
  // long.
  std::string bytes = "lmgg";
  bytes.append(dictation::min_model_file_bytes, '\x01');
  return bytes;
}

// The order of the members matters: the HOME override and the settings file both take their paths
// from home_, so it has to be made first and destroyed last.
class DictationStore : public ::testing::Test {
 protected:
  test::TempDir home_;
  // Nothing here reads HOME; should anything start to, it finds the test's.
  test::ScopedEnv home_env_{"HOME", home_.path().string()};
  std::unique_ptr<QSettings> settings_ = open_settings();
  // Counts the calls of the callback that store() hands to the settings store; stores made in the
  // same test share it.
  int announced_ = 0;

  std::unique_ptr<QSettings> open_settings() const {
    return std::make_unique<QSettings>(QString::fromStdString((home_.path() / "config" / "desktop.ini").string()),
                                       QSettings::IniFormat);
  }

  // Digests are keyed by file name, as in "ggml-base.en.bin". A test that downloads passes its own
  // server's URL; the default stays on the loopback address, so no test reaches a public host by
  // omission.
  std::shared_ptr<dictation::WhisperEngine> model_store(dictation::ModelDigests digests = {},
                                                        std::string base_url = "http://127.0.0.1:9") {
    auto made =
        dictation::WhisperEngine::create(platform::UserPaths::at_home(home_.path()),
                                         {.model_base_url = std::move(base_url), .digests = std::move(digests)});
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one. A failed creation is reported here and gives a null pointer.
    EXPECT_TRUE(made) << made.error();
    return made ? std::shared_ptr<dictation::WhisperEngine>(std::move(*made)) : nullptr;
  }

  // The store works on the object settings_ points to at the time of the call. A test that swaps
  // settings_ must do so first and then ask for a new store.
  std::unique_ptr<DictationSettingsStore> store(std::shared_ptr<dictation::WhisperEngine> models = nullptr) {
    if (!models) models = model_store();
    return std::make_unique<DictationSettingsStore>(*settings_, std::move(models), [this] { ++announced_; });
  }

  // Goes round the store's own save, so a test can plant text that save would not write. The sync
  // pushes it out to the file at once.
  void store_raw(const std::string& text) {
    settings_->setValue(QStringLiteral("marblewick.dictation.settings"), QString::fromStdString(text));
    settings_->sync();
  }

  fs::path models_dir() const { return home_.path() / ".marblewick" / "models" / "whisper.cpp"; }
  // For "base" this gives openai_whisper-base/ggml-base.en.bin under the models folder. The
  // language is fixed to English, which the listing test for German relies on.
  fs::path model_file(std::string_view size) const {
    return models_dir() / ("openai_whisper-" + std::string(size)) / ("ggml-" + std::string(size) + ".en.bin");
  }
};

// ---- the stored settings ----

TEST_F(DictationStore, NothingStoredLoadsTheDefaults) {
  const DictationSettings loaded = store()->load();
  EXPECT_EQ(loaded, DictationSettings{});
  // The comparison above would still hold if a default changed on both sides, so the values
  // themselves are pinned here.
  EXPECT_EQ(loaded.hotkey_modifiers, (std::vector<std::string>{"Control", "Option"}));
  EXPECT_EQ(loaded.app_rules.size(), 7u);
  EXPECT_EQ(loaded.model_size, ModelSize::base);
  EXPECT_EQ(loaded.language, "en");
}

TEST_F(DictationStore, EachStoredKeyFallsBackToItsOwnDefault) {
  struct Case {
    const char* stored;
    DictationSettings expected;
  };
  // Starts from the defaults and applies one change, so each expected value names just the fields
  // that the stored text is able to alter.
  const auto with = [](auto change) {
    DictationSettings settings;
    change(settings);
    return settings;
  };
  const std::vector<Case> cases = {
      {R"({"enabled":true,"language":"de"})", with([](DictationSettings& s) {
         s.enabled = true;
         s.language = "de";
       })},
      // A value of the wrong type, or a model size this version does not
      // know, costs only its own field.
      {R"({"enabled":"yes","modelSize":"huge","language":"fr","hotkeyKey":"F5"})", with([](DictationSettings& s) {
         // "enabled" is a string and "huge" is no known size, so both keep their defaults while
         // the two readable keys beside them are taken.
         s.language = "fr";
         s.hotkey_key = "F5";
       })},
      {R"({"activationMode":"toggle","autoStopOnSilence":1,"hotkeyModifiers":["Command"]})",
       with([](DictationSettings& s) {
         // autoStopOnSilence is stored as the number 1, not as a boolean, so it is not among the
         // expected changes.
         s.activation_mode = models::ActivationMode::toggle;
         s.hotkey_modifiers = {"Command"};
       })},
      // A rule without all its keys spoils the rules, not the rest.
      {R"({"appRules":[{"bundleId":"com.example.x"}],"removeFillers":false})",
       with([](DictationSettings& s) { s.remove_fillers = false; })},
      {R"({"appRules":[],"modelSize":"small","unknownKey":3,"enabled":null})", with([](DictationSettings& s) {
         // An empty list is a valid value and clears the seven default rules, unlike the
         // incomplete rule above, which brings the defaults back. The null and the unknown key
         // change nothing.
         s.app_rules.clear();
         s.model_size = ModelSize::small;
       })},
      {"not json at all", DictationSettings{}},
      {R"(["enabled",true])", DictationSettings{}},
      {"", DictationSettings{}},
  };
  // One store serves all the cases, so load has to read the settings afresh on each call instead
  // of keeping its first result.
  const auto under_test = store();
  for (const Case& c : cases) {
    store_raw(c.stored);
    EXPECT_EQ(under_test->load(), c.expected) << c.stored;
  }
}

TEST_F(DictationStore, SavedSettingsLoadAgainInALaterStore) {
  DictationSettings settings;
  settings.enabled = true;
  settings.activation_mode = models::ActivationMode::toggle;
  settings.hotkey_key = "F8";
  // The repeated "Shift" is deliberate: the list must come back with its order and its duplicates
  // intact.
  settings.hotkey_modifiers = {"Shift", "Control", "Shift"};
  settings.language = "de";
  settings.model_size = ModelSize::medium;
  // Flips a flag inside the third rule, so the round trip covers nested values and not just the
  // top-level keys.
  settings.app_rules.at(2).capitalize = !settings.app_rules.at(2).capitalize;
  ASSERT_TRUE(store()->save(settings));

  settings_ = open_settings();
  EXPECT_EQ(store()->load(), settings);
}

TEST_F(DictationStore, OnlyARealChangeIsAnnounced) {
  const auto under_test = store();
  // Nothing stored compares as the defaults.
  ASSERT_TRUE(under_test->save(DictationSettings{}));
  EXPECT_EQ(announced_, 0);

  DictationSettings changed;
  // The change sits inside one rule, so the comparison has to look into the list to notice it.
  changed.app_rules.at(0).add_punctuation = !changed.app_rules.at(0).add_punctuation;
  ASSERT_TRUE(under_test->save(changed));
  EXPECT_EQ(announced_, 1);

  ASSERT_TRUE(under_test->save(changed));
  EXPECT_EQ(announced_, 1);
  EXPECT_EQ(under_test->load(), changed);

  // Going back to the defaults is a change as well, because the comparison is with what is stored
  // now and not with the defaults.
  ASSERT_TRUE(under_test->save(DictationSettings{}));
  EXPECT_EQ(announced_, 2);
}

TEST_F(DictationStore, SavingOverUnreadableDataComparesWithTheDefaults) {
  store_raw("{broken");
  const auto under_test = store();
  ASSERT_TRUE(under_test->save(DictationSettings{}));
  EXPECT_EQ(announced_, 0);
  EXPECT_TRUE(
      settings_->value(QStringLiteral("marblewick.dictation.settings")).toString().toStdString().starts_with('{'));
  EXPECT_EQ(under_test->load(), DictationSettings{});
}

TEST_F(DictationStore, AWriteTheSettingsStoreRefusesIsAnErrorAndAnnouncesNothing) {
  // The settings file's folder is a plain file, so nothing can be written.
  test::write_file(home_.path() / "blocked", "");
  settings_ = std::make_unique<QSettings>(QString::fromStdString((home_.path() / "blocked" / "desktop.ini").string()),
                                          QSettings::IniFormat);
  DictationSettings changed;
  // A real change is needed here: saving the defaults would announce nothing even if the write had
  // succeeded.
  changed.enabled = true;
  const DictationResult saved = store()->save(changed);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().payload, "Could not store the dictation settings");
  EXPECT_EQ(announced_, 0);
}

TEST_F(DictationStore, TheStateStartsDisabledAndHoldsWhatIsSet) {
  const auto under_test = store();
  EXPECT_EQ(under_test->current_state(), models::DictationState{models::DictationState::Disabled{}});
  under_test->set_current_state({models::DictationState::Error{"No microphone"}});
  EXPECT_EQ(under_test->current_state(), models::DictationState{models::DictationState::Error{"No microphone"}});
}

// ---- the models ----

TEST_F(DictationStore, ProgressWithoutATotalCountsAgainstTheSizesEstimate) {
  struct Case {
    ModelSize size;
    std::uint64_t completed;
    std::uint64_t total;
    std::uint64_t expected_total;
    std::uint8_t expected_percent;
  };
  // A total of 0 means unknown, and the size's estimate takes its place: 70,000,000 of 140,000,000
  // is 50. Percentages round down, so one byte short of 1,500,000,000 is 99, and they stop at 100
  // when 10 of 5 bytes have come. In the last case, multiplying 2^62 by 100 would overflow 64
  // bits, yet the answer must be 50.
  const std::vector<Case> cases = {
      {ModelSize::base, 70'000'000, 0, 140'000'000, 50},
      {ModelSize::tiny, 0, 0, 75'000'000, 0},
      {ModelSize::medium, 1'499'999'999, 0, 1'500'000'000, 99},
      {ModelSize::small, 10, 5, 5, 100},
      {ModelSize::base, 250, 1000, 1000, 25},
      {ModelSize::base, std::uint64_t{1} << 62, std::uint64_t{1} << 63, std::uint64_t{1} << 63, 50},
  };
  for (const Case& c : cases) {
    const auto progress = download_progress_of(c.size, "en", c.completed, c.total);
    EXPECT_EQ(progress.size, c.size);
    EXPECT_EQ(progress.language, "en");
    EXPECT_EQ(progress.bytes_downloaded, c.completed);
    EXPECT_EQ(progress.total_bytes, c.expected_total) << c.completed << "/" << c.total;
    EXPECT_EQ(progress.percent, c.expected_percent) << c.completed << "/" << c.total;
  }
}

TEST_F(DictationStore, ARunningDownloadOfUnknownLengthReportsAgainstTheEstimate) {
  const std::string body = usable_model_bytes();
  // Holds the server's reply half sent, which keeps the download running for as long as the test
  // needs to look at it.
  std::atomic<bool> release{false};
  test::StreamingHttpServer server([&](std::string_view, test::StreamingHttpServer::Reply& reply) {
    // No Content-Length: the body ends when the connection closes.
    reply.write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
    reply.write(std::string_view(body).substr(0, body.size() / 2));
    // The loop also ends when pause returns false, so the handler does not depend on the flag
    // alone.
    while (!release.load() && reply.pause(std::chrono::milliseconds(10))) {
    }
    reply.write(std::string_view(body).substr(body.size() / 2));
  });
  const auto under_test =
      store(model_store({{"ggml-base.en.bin", security::compute_content_hash(body)}}, server.url()));
  EXPECT_FALSE(under_test->download_progress());

  auto download = under_test->download_model(ModelSize::base, "en");
  std::optional<models::ModelDownloadProgress> seen;
  // Waits for the first bytes and not just for a progress value, so the checks below see a
  // download that is really under way.
  EXPECT_TRUE(test::eventually([&] {
    seen = under_test->download_progress();
    return seen && seen->bytes_downloaded > 0;
  }));
  // The listing and a deletion wait for the download on a worker: the
  // caller gets its task back at once.
  auto listing = under_test->available_models();
  // Deletes a different size from the one being downloaded, so the base model must still be there
  // at the end.
  auto deletion = under_test->delete_model(ModelSize::tiny, "en");
  EXPECT_FALSE(listing.isReady());
  EXPECT_FALSE(deletion.isReady());
  // Must come before the waits below, which would otherwise never end. It also stands before the
  // ASSERT, which can leave the test early with the server still holding its reply.
  release = true;
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->size, ModelSize::base);
  EXPECT_EQ(seen->language, "en");
  EXPECT_EQ(seen->total_bytes, 140'000'000u);
  EXPECT_LT(seen->percent, 100);

  const DictationResult done = QCoro::waitFor(std::move(download));
  EXPECT_TRUE(done) << done.error().description();
  EXPECT_FALSE(under_test->download_progress());
  // Index 1 is the base model, as the listing runs tiny, base, small, medium. This listing was
  // asked for in mid-download and still shows the model, because it ran after the download had
  // finished.
  EXPECT_TRUE(QCoro::waitFor(std::move(listing)).at(1).downloaded);
  EXPECT_TRUE(QCoro::waitFor(std::move(deletion)));
  EXPECT_TRUE(QCoro::waitFor(under_test->available_models()).at(1).downloaded);
}

TEST_F(DictationStore, AModelWhoseDigestDiffersLeavesNothing) {
  test::LoopbackServer server;
  server.answer("/ggml-tiny.en.bin",
                {{.status = 200, .body = usable_model_bytes(), .content_type = "application/octet-stream"}});
  const auto under_test = store(model_store(
      {{"ggml-tiny.en.bin", security::compute_content_hash(usable_model_bytes() + "other")}}, server.loopback_url()));

  const DictationResult done = QCoro::waitFor(under_test->download_model(ModelSize::tiny, "en"));
  ASSERT_FALSE(done);
  EXPECT_FALSE(done.error().payload.empty());
  // Exactly one request: a body with the wrong digest is not fetched a second time.
  EXPECT_EQ(server.received().size(), 1u);

  std::vector<fs::path> left;
  for (const auto& entry : fs::recursive_directory_iterator(models_dir())) {
    // Folders may stay behind; a regular file of any name, a partial one included, may not.
    if (entry.is_regular_file()) left.push_back(entry.path());
  }
  // The streamed part is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(left.empty()) << left.front();
  EXPECT_FALSE(QCoro::waitFor(under_test->available_models()).at(0).downloaded);
  EXPECT_FALSE(under_test->download_progress());
}

TEST_F(DictationStore, NothingIsFetchedUnlessADownloadIsAsked) {
  test::LoopbackServer server;
  server.answer("", {{.status = 200, .body = usable_model_bytes()}});
  const auto under_test = store(model_store({}, server.loopback_url()));
  (void)QCoro::waitFor(under_test->available_models());
  (void)under_test->load();
  ASSERT_TRUE(under_test->save(DictationSettings{}));
  // Listing, loading and saving have all run by now, with an empty model folder that might have
  // tempted any of them to fetch.
  EXPECT_TRUE(server.received().empty());
}

TEST_F(DictationStore, AHalfDoneFolderIsNotDownloaded) {
  const auto under_test = store();
  // What a download cut short leaves, and a file too short to be a model.
  test::write_file(model_file("base").replace_extension(".tmp"), usable_model_bytes().substr(0, 1000));
  fs::create_directories(model_file("small").parent_path());
  // The magic alone, four bytes, is below the least size. The medium folder made next holds no
  // file at all.
  test::write_file(model_file("small"), "lmgg");
  fs::create_directories(models_dir() / "openai_whisper-medium");
  fs::create_directories(model_file("tiny").parent_path());
  // The one complete model shows that the listing does read this folder, so the three negative
  // results below mean something.
  test::write_file(model_file("tiny"), usable_model_bytes());

  const auto listed = QCoro::waitFor(under_test->available_models());
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_TRUE(listed[0].downloaded);
  EXPECT_FALSE(listed[1].downloaded);
  EXPECT_FALSE(listed[2].downloaded);
  EXPECT_FALSE(listed[3].downloaded);
}

TEST_F(DictationStore, TheListingFollowsTheStoredLanguage) {
  DictationSettings settings;
  settings.language = "de";
  const auto under_test = store();
  ASSERT_TRUE(under_test->save(settings));
  fs::create_directories(model_file("tiny").parent_path());
  test::write_file(model_file("tiny"), usable_model_bytes());

  const auto listed = QCoro::waitFor(under_test->available_models());
  const std::vector<ModelSize> sizes = {ModelSize::tiny, ModelSize::base, ModelSize::small, ModelSize::medium};
  ASSERT_EQ(listed.size(), sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(listed[i].size, sizes[i]);
    EXPECT_EQ(listed[i].language, "de");
    // The English file is not the German model.
    EXPECT_FALSE(listed[i].downloaded);
    // Sizes and memory use are listed for models that are not on disk too, so they come from the
    // fixed figures for each size and not from a file.
    EXPECT_EQ(listed[i].file_size_bytes, models::file_size_bytes(sizes[i]));
    EXPECT_EQ(listed[i].ram_usage_mb, models::ram_usage_mb(sizes[i]));
  }
}

TEST_F(DictationStore, DeletingAMissingModelSucceedsAndAPresentOneGoes) {
  const auto under_test = store();
  EXPECT_TRUE(QCoro::waitFor(under_test->delete_model(ModelSize::small, "en")));

  fs::create_directories(model_file("small").parent_path());
  test::write_file(model_file("small"), usable_model_bytes());
  // Makes sure the store recognises the file before it is deleted; otherwise the last check would
  // hold without the deletion having done anything.
  ASSERT_TRUE(QCoro::waitFor(under_test->available_models()).at(2).downloaded);
  EXPECT_TRUE(QCoro::waitFor(under_test->delete_model(ModelSize::small, "en")));
  EXPECT_FALSE(fs::exists(model_file("small")));
  EXPECT_FALSE(QCoro::waitFor(under_test->available_models()).at(2).downloaded);
}

TEST_F(DictationStore, ALanguageThatCouldLeaveTheFolderIsRefused) {
  const auto under_test = store();
  // Deleting a missing model succeeds, as the test above shows, so this failure comes from the
  // language itself.
  const DictationResult deleted = QCoro::waitFor(under_test->delete_model(ModelSize::base, "../../x"));
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().kind, models::MarblewickErrorKind::validation);
  // This one begins with a valid code, so looking only at the start of the language would not be
  // enough to refuse it.
  const DictationResult downloaded = QCoro::waitFor(under_test->download_model(ModelSize::base, "en/../.."));
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(downloaded.error().kind, models::MarblewickErrorKind::validation);
}

}  // namespace
}  // namespace mw::services
