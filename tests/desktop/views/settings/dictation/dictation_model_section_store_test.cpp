// The Model section over the real dictation store and model store, in a
// temporary home, with a test model served from 127.0.0.1 under its pinned
// digest: a download from the 0 % row to "Downloaded" with a verified file,
// progress reported on the way, and a model whose digest differs shown as
// an error with nothing left behind. The section's own timer and the
// machine's clock drive the polling.

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QSettings>
#include <QString>
#include <QTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/dictation/models.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/user_paths.hpp"
#include "core/security/integrity.hpp"
#include "desktop/services/dictation/settings_store.hpp"
#include "desktop/views/settings/dictation/dictation_model_section_controller.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/streaming_http_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::views::settings {
namespace {

namespace fs = std::filesystem;
using models::ModelSize;

// What the model store takes for a usable model: the ggml magic and just
// over the least size it accepts.
std::string usable_model_bytes() {
  // The magic as its bytes lie in the file, lowest first. With the filler the body is four bytes
  // over the minimum.
  std::string bytes = "lmgg";
  bytes.append(dictation::min_model_file_bytes, '\x02');
  return bytes;
}

// The store behind the provider's requirements, as the application state
// answers them.
class StoreProvider final : public state::DictationDataProvider {
 public:
  // Keeps only a reference, so the store has to outlive the provider.
  explicit StoreProvider(services::DictationSettingsStore& store) : store_(store) {}

  // The store answers this one directly, and the coroutine only wraps the value; calls that are
  // tasks in the store are awaited instead.
  state::ProviderTask<models::DictationSettings> load_settings() override { co_return store_.load(); }
  state::ProviderTask<void> save_settings(models::DictationSettings settings) override {
    co_return store_.save(settings);
  }
  state::ProviderTask<models::DictationState> current_state() override { co_return store_.current_state(); }
  state::ProviderTask<std::vector<models::ModelInfo>> available_models() override {
    co_return co_await store_.available_models();
  }
  state::ProviderTask<void> download_model(ModelSize size, std::string language) override {
    co_return co_await store_.download_model(size, std::move(language));
  }
  state::ProviderTask<void> delete_model(ModelSize size, std::string language) override {
    co_return co_await store_.delete_model(size, std::move(language));
  }
  state::ProviderTask<std::optional<models::ModelDownloadProgress>> download_progress() override {
    co_return store_.download_progress();
  }
  state::ProviderTask<bool> has_microphone_permission() override { co_return co_await store_.microphone_allowed(); }
  state::ProviderTask<bool> has_accessibility_permission() override {
    co_return co_await store_.accessibility_allowed();
  }
  state::ProviderTask<bool> request_microphone_permission() override { co_return co_await store_.microphone_allowed(); }
  state::ProviderTask<void> open_accessibility_settings() override { co_return state::ProviderResult<void>{}; }

 private:
  services::DictationSettingsStore& store_;
};

// The order of the members matters. The section uses the provider, which refers to the store,
// which works on the settings and the temporary home; destruction runs the other way, so each goes
// before what it relies on.
class ModelSectionOverTheStore : public ::testing::Test {
 protected:
  test::TempDir home_;
  test::ScopedEnv home_env_{"HOME", home_.path().string()};
  QSettings settings_{QString::fromStdString((home_.path() / "config" / "desktop.ini").string()), QSettings::IniFormat};
  // Made before the store: its client lets go of the connection first, so
  // the server stops at once.
  std::unique_ptr<test::LoopbackServer> loopback_;
  std::unique_ptr<test::StreamingHttpServer> streaming_;
  // Atomic because the server's handler polls it while the test sets it.
  std::atomic<bool> release_{false};
  std::unique_ptr<services::DictationSettingsStore> store_;
  std::unique_ptr<StoreProvider> provider_;
  std::unique_ptr<DictationModelSectionController> section_;

  // The tiny model, served whole.
  void serve(const std::string& body) {
    loopback_ = std::make_unique<test::LoopbackServer>();
    // The path is the file name the store asks for under its base address, the same name under
    // which open pins the digest.
    loopback_->answer("/ggml-tiny.en.bin", {{.status = 200, .body = body, .content_type = "application/octet-stream"}});
  }

  void open(const std::string& base_url, const std::string& body_for_digest) {
    // The digest is taken from body_for_digest, not from what the server sends. Passing the served
    // body makes the download verify, and passing anything else makes it fail the check.
    auto models = dictation::WhisperEngine::create(
        platform::UserPaths::at_home(home_.path()),
        {.model_base_url = base_url,
         .digests = {{"ggml-tiny.en.bin", security::compute_content_hash(body_for_digest)}}});
    ASSERT_TRUE(models) << models.error();
    store_ = std::make_unique<services::DictationSettingsStore>(
        settings_, std::shared_ptr<dictation::WhisperEngine>(std::move(*models)), [] {});
    provider_ = std::make_unique<StoreProvider>(*store_);
    section_ = std::make_unique<DictationModelSectionController>(*provider_, platform::machine_clock(), nullptr);
    models::DictationSettings settings;
    settings.enabled = true;
    settings.model_size = ModelSize::tiny;
    ASSERT_TRUE(store_->save(settings));
    section_->set_settings(settings);
    // The listing is a task that may need the event loop, which qWaitFor keeps running. Waiting
    // for the "download" row means a test starts with the list loaded and the model absent.
    ASSERT_TRUE(QTest::qWaitFor([this] { return section_->status_row() == "download"; }, 30000));
  }

  fs::path models_dir() const { return home_.path() / ".marblewick" / "models"; }
  std::vector<fs::path> files_left() const {
    std::vector<fs::path> left;
    // The folder may not have been created yet, and the iterator below would throw on a missing
    // one.
    if (!fs::exists(models_dir())) return left;
    // Goes through subfolders as well, so a partial file left anywhere under the models folder is
    // found.
    for (const auto& entry : fs::recursive_directory_iterator(models_dir())) {
      if (entry.is_regular_file()) left.push_back(entry.path());
    }
    return left;
  }
};

TEST_F(ModelSectionOverTheStore, ADownloadGoesFromNoughtPercentToDownloaded) {
  serve(usable_model_bytes());
  open(loopback_->loopback_url(), usable_model_bytes());

  section_->downloadModel();
  // Checked before the event loop runs again, so these are the section's own starting values and
  // not yet a poll's report.
  EXPECT_EQ(section_->status_row(), "downloading");
  EXPECT_EQ(section_->percent_text(), "0%");
  EXPECT_EQ(section_->downloading_text(), "Downloading Tiny model...");

  ASSERT_TRUE(QTest::qWaitFor([this] { return section_->status_row() == "downloaded"; }, 30000))
      << section_->status_row().toStdString() << " " << section_->error_message().toStdString();
  EXPECT_FALSE(section_->show_error());
  EXPECT_FALSE(section_->is_polling());
  EXPECT_EQ(loopback_->received().size(), 1u);
  const fs::path model = store_->models()->model_path(dictation::ModelSize::tiny, "en");
  ASSERT_TRUE(fs::exists(model));
  // The size shows that the whole body arrived under the final name, not just a part of it.
  EXPECT_EQ(fs::file_size(model), usable_model_bytes().size());
  EXPECT_TRUE(QCoro::waitFor(store_->available_models()).at(0).downloaded);
}

TEST_F(ModelSectionOverTheStore, TheRowShowsTheProgressTheStoreReports) {
  // Progress counts against the size's nominal 75 MB: 40 MB of it is 53 %.
  auto body = std::make_shared<std::string>("lmgg");
  // The body is 60,000,004 bytes, less than the nominal size, so the percentage would reach only
  // about 80 even with all of it received.
  body->append(60'000'000, '\x03');
  const std::size_t first_part = 40'000'000;
  // The body is shared: an answer still writing when a failed test ends
  // outlives the test's locals.
  streaming_ = std::make_unique<test::StreamingHttpServer>(
      [this, body, first_part](std::string_view, test::StreamingHttpServer::Reply& reply) {
        reply.write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                    std::to_string(body->size()) + "\r\nConnection: close\r\n\r\n");
        reply.write(std::string_view(*body).substr(0, first_part));
        // Holds the answer at 40,000,000 bytes, so the percentage stands still for the test to
        // read. The wait also ends when pause returns false, so it does not depend on release_
        // alone.
        while (!release_.load() && reply.pause(std::chrono::milliseconds(10))) {
        }
        reply.write(std::string_view(*body).substr(first_part));
      });
  open(streaming_->url(), *body);

  std::vector<int> seen;
  QObject::connect(section_.get(), &DictationModelSectionController::sectionChanged, section_.get(), [&] {
    // Only values shown while the row is up are collected; a change after the download has ended
    // would break the rising order checked below.
    if (section_->is_downloading()) seen.push_back(section_->download_percent());
  });
  section_->downloadModel();
  // 40,000,000 of 75,000,000 is 53.3 %, shown as 53. The server sends no more until release_ is
  // set, so the exact text can be checked after this wait.
  ASSERT_TRUE(QTest::qWaitFor([this] { return section_->download_percent() >= 53; }, 30000))
      << ::testing::PrintToString(seen);
  EXPECT_EQ(section_->percent_text(), "53%");
  EXPECT_EQ(section_->footer_text(), DictationModelSectionController::waiting_footer);
  release_ = true;

  ASSERT_TRUE(QTest::qWaitFor([this] { return section_->status_row() == "downloaded"; }, 30000))
      << section_->error_message().toStdString();
  ASSERT_FALSE(seen.empty());
  // The first value is the placeholder shown before any poll, and from there the percentage must
  // never go back.
  EXPECT_EQ(seen.front(), 0);
  EXPECT_TRUE(std::ranges::is_sorted(seen)) << ::testing::PrintToString(seen);
  EXPECT_FALSE(section_->show_error());
}

TEST_F(ModelSectionOverTheStore, AWrongDigestShowsTheErrorAndLeavesNothing) {
  serve(usable_model_bytes());
  // The served bytes have the right magic and a sufficient size, so the digest, taken over five
  // more bytes, is what does not match.
  open(loopback_->loopback_url(), usable_model_bytes() + "other");

  section_->downloadModel();
  ASSERT_TRUE(QTest::qWaitFor([this] { return section_->show_error(); }, 30000));
  EXPECT_FALSE(section_->error_message().isEmpty());
  // The store's own reason has to reach the user, not the general text used when there is none.
  EXPECT_NE(section_->error_message(), DictationModelSectionController::unknown_error);
  EXPECT_FALSE(section_->is_downloading());
  EXPECT_FALSE(section_->is_polling());
  EXPECT_EQ(section_->status_row(), "download");
  EXPECT_EQ(loopback_->received().size(), 1u);
  const std::vector<fs::path> left = files_left();
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(left.empty()) << left.front();
  EXPECT_FALSE(QCoro::waitFor(store_->available_models()).at(0).downloaded);
}

}  // namespace
}  // namespace mw::views::settings
