// The speech model store in a temporary home, downloading from servers on
// the loopback: the listing, which files count as usable, deletion, and
// every way a download can end.

#include "core/dictation/models.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/net/curl_http_client.hpp"
#include "core/security/integrity.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/streaming_http_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::dictation {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LoopbackServer;
using test::StreamingHttpServer;

// `length` bytes starting with `magic`, the rest a pattern of `fill`.
std::string model_bytes(std::size_t length, std::string_view magic = "lmgg", char fill = 'w') {
  // Both lengths are cut to the shorter of magic and file, so the result is exactly `length`
  // bytes: model_bytes(10) is "lmgg" and six 'w'.
  std::string bytes(length, fill);
  bytes.replace(0, std::min(magic.size(), length), magic.substr(0, std::min(magic.size(), length)));
  return bytes;
}

std::string digest_of(std::string_view bytes) { return security::compute_content_hash(bytes); }

void write_model_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  test::write_file(path, bytes);
}

// Success becomes "ok", so a test that expects an error text fails with a readable difference
// instead of reading the error of a result that has none.
std::string failure_text(const Result<void>& outcome) { return outcome ? "ok" : outcome.error().display(); }

// Files of the model's folder that end in ".tmp".
std::vector<std::string> temp_files(const fs::path& directory) {
  std::vector<std::string> found;
  std::error_code ignored;
  // With the error code, a missing directory yields an empty walk instead of an exception. The
  // walk goes into subfolders, because a model lies one folder below the store's directory.
  for (const auto& entry : fs::recursive_directory_iterator(directory, ignored)) {
    if (entry.path().extension() == ".tmp") found.push_back(entry.path().filename().string());
  }
  return found;
}

// Each test gets its own home and server, as GoogleTest builds a new fixture object per test.
// Stores are locals of the test bodies, so they are destroyed before the server and the home they
// use.
class DictationModelStore : public ::testing::Test {
 protected:
  test::TempDir home_;
  LoopbackServer server_;

  // Builds a store on the temporary home; an empty `base_url` points it at the fixture's server.
  // ASSERT macros can't be used in a function that returns a value, so a failed creation is
  // recorded and gives a null pointer.
  std::unique_ptr<WhisperEngine> engine(ModelDigests digests, std::string base_url = {},
                                        std::chrono::seconds stall = model_download_stall_timeout) {
    auto made = WhisperEngine::create(platform::UserPaths::at_home(home_.path()),
                                      {.model_base_url = base_url.empty() ? server_.loopback_url() : base_url,
                                       .digests = std::move(digests),
                                       .stall_timeout = stall,
                                       .http = std::make_shared<net::CurlHttpClient>()});
    EXPECT_TRUE(made) << made.error();
    return made ? std::move(*made) : nullptr;
  }
  std::unique_ptr<WhisperEngine> engine() { return engine(published_model_digests()); }

  fs::path models_dir() const { return home_.path() / ".marblewick" / "models" / "whisper.cpp"; }
  fs::path base_model() const { return models_dir() / "openai_whisper-base" / "ggml-base.en.bin"; }
};

TEST_F(DictationModelStore, AFreshHomeListsTheFourModelsNoneDownloaded) {
  const auto store = engine();
  ASSERT_TRUE(store);
  EXPECT_EQ(store->directory(), models_dir());
  EXPECT_EQ(test::mode_of(models_dir()), 0700u);

  // The order matters beyond this test: others take list_models()[1] as the base model.
  // `downloaded` is left out of the initialisers, so its default is what a fresh store must
  // report.
  const std::vector<ModelInfo> expected{
      {.size = ModelSize::tiny, .language = "en", .file_size_bytes = 75'000'000, .ram_usage_mb = 1000},
      {.size = ModelSize::base, .language = "en", .file_size_bytes = 140'000'000, .ram_usage_mb = 1500},
      {.size = ModelSize::small, .language = "en", .file_size_bytes = 466'000'000, .ram_usage_mb = 2500},
      {.size = ModelSize::medium, .language = "en", .file_size_bytes = 1'500'000'000, .ram_usage_mb = 5000},
  };
  EXPECT_EQ(store->list_models(), expected);
  EXPECT_FALSE(store->get_download_progress());
}

TEST_F(DictationModelStore, NoHomeNoStore) {
  auto made = WhisperEngine::create(platform::UserPaths{});
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().display(), "config: Cannot determine home directory");
}

TEST_F(DictationModelStore, AnEmptyFileIsListedButNotUsableAndWarnedAbout) {
  const auto store = engine();
  write_model_file(base_model(), "");
  test::LogCapture log;
  // The listing tells only whether a file is there, even an empty one; is_model_downloaded also
  // looks at its size and magic. The two calls together must log the warning exactly once.
  EXPECT_TRUE(store->list_models()[1].downloaded);
  EXPECT_FALSE(store->is_model_downloaded(ModelSize::base, "en"));
  EXPECT_EQ(log.lines_starting("warning Model file too small, likely corrupt path=" + base_model().string() +
                               " bytes=0")
                .size(),
            1u);
}

TEST_F(DictationModelStore, OnlyARegularFileOfAMillionBytesWithAKnownMagicIsUsable) {
  const auto store = engine();
  // Each rejected file breaks one rule alone: "GGML" is long enough but has the wrong first bytes,
  // and 999,999 bytes with a good magic miss the minimum of 1,000,000 by one. The escaped bytes of
  // the first case spell "lmgg", the default of model_bytes.
  const struct {
    std::string name;
    std::string bytes;
    bool usable;
  } cases[] = {
      {"ggml magic", model_bytes(2'000'000, "\x6C\x6D\x67\x67"), true},
      {"GGUF", model_bytes(2'000'000, "GGUF"), true},
      {"another magic", model_bytes(2'000'000, "GGML"), false},
      {"one byte short", model_bytes(999'999), false},
      {"exactly the minimum", model_bytes(1'000'000), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_model_file(base_model(), c.bytes);
    EXPECT_EQ(store->is_model_downloaded(ModelSize::base, "en"), c.usable);
  }

  // A link to a usable file is not one.
  const fs::path elsewhere = home_ / "elsewhere.bin";
  write_model_file(elsewhere, model_bytes(2'000'000));
  fs::remove(base_model());
  fs::create_symlink(elsewhere, base_model());
  // The target would pass the size and magic checks by itself, so it is the link alone that makes
  // is_model_downloaded and verify_model_magic refuse.
  EXPECT_TRUE(store->list_models()[1].downloaded);
  EXPECT_FALSE(store->is_model_downloaded(ModelSize::base, "en"));
  EXPECT_FALSE(verify_model_magic(base_model()));

  // Two bytes can't fill the four of a magic, which is reported as a failed read and not as a
  // wrong magic.
  write_model_file(elsewhere, "lm");
  const auto short_file = verify_model_magic(elsewhere);
  ASSERT_FALSE(short_file);
  EXPECT_TRUE(short_file.error().display().starts_with("io error: Failed to read model magic: ")) << short_file.error();
}

TEST_F(DictationModelStore, TheDesktopsFolderIsFoundAndDeletionTidiesIt) {
  const auto store = engine();
  const fs::path folder = models_dir() / "openai_whisper-base";
  write_model_file(folder / "ggml-base.en.bin", model_bytes(1'500'000));
  EXPECT_TRUE(store->is_model_downloaded(ModelSize::base, "en"));
  EXPECT_TRUE(store->list_models()[1].downloaded);

  // Deletion takes the model's folder along once it is empty, and deleting again succeeds, so a
  // caller needn't check first.
  ASSERT_TRUE(store->delete_model(ModelSize::base, "en"));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(store->list_models()[1].downloaded);
  EXPECT_TRUE(store->delete_model(ModelSize::base, "en")) << "a missing model is deleted already";

  // A folder that holds more than the model file stays.
  write_model_file(folder / "ggml-base.en.bin", model_bytes(1'500'000));
  write_model_file(folder / "ggml-base.de.bin", model_bytes(1'500'000));
  ASSERT_TRUE(store->delete_model(ModelSize::base, "en"));
  EXPECT_FALSE(fs::exists(folder / "ggml-base.en.bin"));
  EXPECT_TRUE(fs::exists(folder / "ggml-base.de.bin"));
}

TEST_F(DictationModelStore, ALanguageThatCouldLeaveTheFolderIsRefused) {
  // This is the file name that language "../x" would lead to: "ggml-base." + "../x" + ".bin". With
  // a digest pinned for it, the refusal can't come from a missing digest but only from the
  // language check.
  const auto store = engine({{"ggml-base.../x.bin", digest_of("x")}});
  const std::string languages[] = {"../x", "..", "", "e n", std::string(17, 'e')};
  for (const std::string& language : languages) {
    SCOPED_TRACE(language);
    EXPECT_FALSE(store->is_model_downloaded(ModelSize::base, language));
    EXPECT_EQ(failure_text(store->delete_model(ModelSize::base, language)), "validation error: Invalid model language");
    EXPECT_EQ(failure_text(store->download_model(ModelSize::base, language)),
              "validation error: Invalid model language");
  }
  EXPECT_TRUE(server_.received().empty());
}

TEST_F(DictationModelStore, ADownloadReplacesTheModelOnlyOnceTheNewOnePasses) {
  const std::string old_model = model_bytes(1'200'000, "GGUF", 'o');
  const std::string new_model = model_bytes(2'000'000, "lmgg", 'n');
  // Each bad body is refused at a different check. Good magic in 10 bytes fails on size;
  // wrong_digest has the right size and magic and differs from new_model only in its fill, so
  // nothing but the digest tells them apart.
  const std::string tiny_but_valid = model_bytes(10);
  // The literal is split because a hex escape takes every hex digit that follows: "\x7FELF" would
  // read 7FE as one character.
  const std::string bad_magic = model_bytes(2'000'000, "\x7F" "ELF");
  const std::string wrong_digest = model_bytes(2'000'000, "lmgg", 'x');
  const auto store = engine({{"ggml-base.en.bin", digest_of(new_model)}});
  write_model_file(base_model(), old_model);

  // The errors also fix the order of the checks. "lm" is too small as well, yet reports the magic,
  // so the magic is read before the size is judged. None of these bodies has the pinned digest,
  // yet only the last one reports it, so the digest is compared last.
  const struct {
    std::string name;
    std::string body;
    std::string error;  // the start of the display text
  } failures[] = {
      {"too small", tiny_but_valid,
       "download failed: Downloaded file is too small (10 bytes). Expected at least 1000000 bytes."},
      {"two bytes", "lm", "download failed: Failed to verify downloaded model: io error: Failed to read model magic: "},
      {"no model", bad_magic,
       "download failed: Downloaded file is not a valid GGML/GGUF model. The download may have been corrupted."},
      {"another file", wrong_digest,
       "download failed: Downloaded file's SHA-256 " + digest_of(wrong_digest) +
           " is not the one pinned for ggml-base.en.bin (" + digest_of(new_model) + ")"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    server_.answer("/ggml-base.en.bin", {{.status = 200, .body = c.body, .content_type = "application/octet-stream"}});
    const std::string text = failure_text(store->download_model(ModelSize::base, "en"));
    EXPECT_TRUE(text.starts_with(c.error)) << text;
    // A refused download leaves the old model byte for byte, removes its temporary file and clears
    // the progress record.
    EXPECT_EQ(test::read_file(base_model()), old_model);
    EXPECT_TRUE(temp_files(models_dir()).empty());
    EXPECT_FALSE(store->get_download_progress());
  }

  server_.answer("/ggml-base.en.bin", {{.status = 200, .body = new_model, .content_type = "application/octet-stream"}});
  // Captured from here on, so the refused attempts above add no lines. The log shows just the
  // first 16 digits of the digest.
  test::LogCapture log;
  ASSERT_TRUE(store->download_model(ModelSize::base, "en"));
  EXPECT_EQ(test::read_file(base_model()), new_model);
  EXPECT_TRUE(temp_files(models_dir()).empty());
  EXPECT_TRUE(store->is_model_downloaded(ModelSize::base, "en"));
  EXPECT_FALSE(store->get_download_progress());
  EXPECT_TRUE(log.has("info Model download verified file=ggml-base.en.bin digest=SHA-256 " +
                      digest_of(new_model).substr(0, 16)));
}

TEST_F(DictationModelStore, AFailedAnswerLeavesNothingBehind) {
  const std::string model = model_bytes(2'000'000);
  const auto store = engine({{"ggml-base.en.bin", digest_of(model)}});
  server_.answer("/ggml-base.en.bin", {{.status = 404, .body = "not a model"}});
  EXPECT_EQ(failure_text(store->download_model(ModelSize::base, "en")),
            "download failed: HTTP 404 Not Found: " + server_.loopback_url("/ggml-base.en.bin"));
  EXPECT_FALSE(fs::exists(models_dir() / "openai_whisper-base"));
  EXPECT_FALSE(store->get_download_progress());
}

// The hub sends a file's address on to where its content lies: each hop is
// followed while it keeps to the address rule, and the digest still decides.
TEST_F(DictationModelStore, RedirectsAreFollowedUnderTheSameRules) {
  const std::string model = model_bytes(2'000'000);
  const auto store = engine({{"ggml-base.en.bin", digest_of(model)}});
  const auto redirect = [&](std::string location) {
    return std::deque<test::ServerAnswer>{
        {.status = 302, .body = "moved", .headers = {{"Location", std::move(location)}}}};
  };
  // Two hops: /ggml-base.en.bin to /cas/1 to /cas/2, where the model is. It is still stored under
  // the name asked for, not under the last path.
  server_.answer("/ggml-base.en.bin", redirect(server_.loopback_url("/cas/1")));
  server_.answer("/cas/1", redirect(server_.loopback_url("/cas/2")));
  server_.answer("/cas/2", {{.status = 200, .body = model}});
  ASSERT_TRUE(store->download_model(ModelSize::base, "en"));
  EXPECT_EQ(test::read_file(base_model()), model);

  // /cas/2 was set up with the right model above, so the relative address fails because of its
  // form and not for want of content. The loop points back at its own address and must end at a
  // limit on hops instead of running on.
  const struct {
    std::string name;
    std::string location;
    std::string error;
  } refused[] = {
      {"plain http to another machine", "http://models.example.test/ggml-base.en.bin",
       "download failed: Request failed: models come over https (plain http only from this machine)"},
      {"a relative address", "/cas/2",
       "download failed: HTTP 302 Found without an absolute Location: " + server_.loopback_url("/ggml-base.en.bin")},
      {"a loop", server_.loopback_url("/ggml-base.en.bin"),
       "download failed: Too many redirects: " + server_.loopback_url("/ggml-base.en.bin")},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    server_.answer("/ggml-base.en.bin", redirect(c.location));
    EXPECT_EQ(failure_text(store->download_model(ModelSize::base, "en")), c.error);
    EXPECT_EQ(test::read_file(base_model()), model) << "the model in place stays";
    EXPECT_TRUE(temp_files(models_dir()).empty());
  }
}

// The whisper.cpp source lists SHA-1 digests for its files: a 40-digit
// digest is checked as SHA-1, with the same refusal when it differs.
TEST_F(DictationModelStore, APublishedSha1DigestIsCheckedAsSha1) {
  const std::string model = model_bytes(1'200'000);
  security::DigestStream sha1(security::DigestAlgorithm::sha1);
  sha1.update(model);
  const std::string digest = sha1.finish();
  server_.answer("/ggml-tiny.en.bin", {{.status = 200, .body = model}});
  // Forty times 'a' has the form of a SHA-1 digest, so it is accepted as pinned and fails only
  // when the downloaded file is compared.
  const auto store = engine({{"ggml-tiny.en.bin", digest}, {"ggml-base.en.bin", std::string(40, 'a')}});
  ASSERT_TRUE(store->download_model(ModelSize::tiny, "en"));
  EXPECT_TRUE(store->is_model_downloaded(ModelSize::tiny, "en"));

  server_.answer("/ggml-base.en.bin", {{.status = 200, .body = model}});
  EXPECT_EQ(failure_text(store->download_model(ModelSize::base, "en")),
            "download failed: Downloaded file's SHA-1 " + digest + " is not the one pinned for ggml-base.en.bin (" +
                std::string(40, 'a') + ")");
  EXPECT_FALSE(fs::exists(base_model()));
  // SHA-1 has 160 bits, hence 40 hex digits; a SHA-256 entry in the published list would have 64
  // and fail here.
  for (const auto& [file, pinned] : published_model_digests()) EXPECT_EQ(pinned.size(), 40u) << file;
}

TEST_F(DictationModelStore, AModelWithoutAPinnedDigestOrWithAnOpenAddressIsNeverFetched) {
  // A malformed digest counts as none at all: "ABC" gives the same refusal as a file with no
  // entry. In the last case the digest is well formed, so only the address rule is left to refuse
  // it.
  const struct {
    std::string name;
    ModelDigests digests;
    std::string base_url;  // empty: the loopback server
    std::string error;
  } cases[] = {
      {"another file pinned", {{"ggml-tiny.en.bin", digest_of("t")}}, "",
       "download failed: No digest is pinned for ggml-base.en.bin; an unverified model is not downloaded"},
      {"a malformed digest", {{"ggml-base.en.bin", "ABC"}}, "",
       "download failed: No digest is pinned for ggml-base.en.bin; an unverified model is not downloaded"},
      {"plain http to another machine", {{"ggml-base.en.bin", digest_of("b")}}, "http://models.example.test",
       "download failed: Request failed: models come over https (plain http only from this machine)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto store = engine(c.digests, c.base_url);
    const std::string text = failure_text(store->download_model(ModelSize::base, "en"));
    EXPECT_TRUE(text.starts_with(c.error)) << text;
    EXPECT_FALSE(store->get_download_progress());
  }
  EXPECT_TRUE(server_.received().empty());
}

TEST_F(DictationModelStore, TheLanguageIsStoredAsGiven) {
  const std::string model = model_bytes(1'300'000, "GGUF", 'd');
  const auto store = engine({{"ggml-base.de.bin", digest_of(model)}});
  server_.answer("/ggml-base.de.bin", {{.status = 200, .body = model, .content_type = "application/octet-stream"}});
  ASSERT_TRUE(store->download_model(ModelSize::base, "de"));
  EXPECT_EQ(test::read_file(models_dir() / "openai_whisper-base" / "ggml-base.de.bin"), model);
  EXPECT_TRUE(store->is_model_downloaded(ModelSize::base, "de"));
  EXPECT_FALSE(store->is_model_downloaded(ModelSize::base, "en"));
  // The list covers English models only, so a German file leaves the base entry as not downloaded,
  // though it lies in the same folder.
  EXPECT_FALSE(store->list_models()[1].downloaded);
  ASSERT_EQ(server_.received().size(), 1u);
  EXPECT_EQ(server_.received()[0].path, "/ggml-base.de.bin");
}

// The download holds the store from start to end; the progress query
// must answer meanwhile, with the last published record.
TEST_F(DictationModelStore, ProgressIsReadWhileTheDownloadRuns) {
  const std::string model = model_bytes(2'000'000);
  std::atomic<bool> go{false};
  // The handler holds back the last 500,000 bytes until `go` is set, which freezes the download at
  // a known count. `model` and `go` are declared before the server, so they outlive the handler
  // that refers to them.
  StreamingHttpServer server([&](std::string_view, StreamingHttpServer::Reply& reply) {
    if (!reply.write("HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n") ||
        !reply.write(std::string_view(model).substr(0, 1'500'000))) {
      return;
    }
    while (!go.load()) {
      if (!reply.pause(10ms)) return;
    }
    reply.write(std::string_view(model).substr(1'500'000));
  });
  const auto store = engine({{"ggml-tiny.en.bin", digest_of(model)}}, server.url());
  Result<void> outcome;
  std::thread download([&] { outcome = store->download_model(ModelSize::tiny, "en"); });
  std::optional<ModelDownloadProgress> seen;
  // The result is kept instead of asserted here: a return while the thread is still joinable would
  // end the whole program.
  const bool halfway = test::eventually([&] {
    seen = store->get_download_progress();
    return seen && seen->bytes_downloaded == 1'500'000;
  });
  // Must come before join, also when the halfway point was never seen: the download waits for the
  // server, and the server waits for this flag.
  go.store(true);
  download.join();

  ASSERT_TRUE(halfway);
  // The total is the listed size of the tiny model, not the Content-Length of 2,000,000, so
  // 1,500,000 of 75,000,000 is 2 percent; against the real length it would be 75.
  const ModelDownloadProgress expected{
      .size = ModelSize::tiny, .language = "en", .bytes_downloaded = 1'500'000, .total_bytes = 75'000'000, .percent = 2};
  EXPECT_EQ(seen, expected);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_FALSE(store->get_download_progress());
  EXPECT_TRUE(store->is_model_downloaded(ModelSize::tiny, "en"));
}

// The stall bound is 1 s; the steady server sends a piece every 100 ms for
// 2 s in all, twice the bound.
TEST_F(DictationModelStore, AStalledDownloadFailsWhileASlowSteadyOneSucceeds) {
  const std::string model = model_bytes(1'000'000, "GGUF", 's');
  StreamingHttpServer server([&](std::string_view path, StreamingHttpServer::Reply& reply) {
    if (!reply.write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n")) return;
    const std::string_view body(model);
    if (path.starts_with("/stall")) {
      // After 100 bytes nothing more comes for up to 120 s, far beyond the bound of 1 s, so the
      // client has to give up by itself.
      if (reply.write(body.substr(0, 100))) reply.pause(120s);
      return;
    }
    // 1,000,000 bytes in pieces of 50,000 are 20 pieces, each followed by 100 ms, which makes the
    // 2 s. The bound applies to silence between pieces, not to the whole transfer.
    for (std::size_t at = 0; at < body.size(); at += 50'000) {
      if (!reply.write(body.substr(at, 50'000)) || !reply.pause(100ms)) return;
    }
  });
  for (const std::string base : {"/stall", "/steady"}) {
    SCOPED_TRACE(base);
    // The path prefix picks the server's behaviour, as the store appends the file name to it.
    const auto store = engine({{"ggml-small.en.bin", digest_of(model)}}, server.url(base), 1s);
    const Result<void> outcome = store->download_model(ModelSize::small, "en");
    EXPECT_TRUE(temp_files(models_dir()).empty());
    EXPECT_FALSE(store->get_download_progress());
    if (base == "/stall") {
      const std::string text = failure_text(outcome);
      EXPECT_TRUE(text.starts_with("download failed: Download error: http: ")) << text;
      EXPECT_FALSE(store->is_model_downloaded(ModelSize::small, "en"));
    } else {
      ASSERT_TRUE(outcome) << outcome.error();
      EXPECT_EQ(test::read_file(models_dir() / "openai_whisper-small" / "ggml-small.en.bin"), model);
    }
  }
}

}  // namespace
}  // namespace mw::dictation
