/*
 * Finds, checks, deletes and downloads speech model files, kept in one folder per size under the
 * user's data directory. `WhisperEngine::create` prepares that directory and the HTTP client;
 * after that `download_model` validates a request and `fetch_model` streams the body to a
 * temporary file, hashing it on the way, and renames it into place only after the magic, length
 * and digest checks pass. `store_mutex_` is held exclusively for a whole download, so lookups that
 * share it wait until the download ends. Progress goes through a separate slot with its own mutex,
 * so it can be read in the meantime.
 */
#include "core/dictation/models.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>

#include "core/net/curl_http_client.hpp"
#include "core/security/integrity.hpp"
#include "core/security/private_directory.hpp"
#include "core/security/unique_fd.hpp"
#include "core/security/url.hpp"

namespace mw::dictation {
namespace fs = std::filesystem;

namespace {

// Far above the largest catalogue file (about 1.5 GB), so only a runaway
// answer meets it.
constexpr std::size_t max_model_download_bytes = std::size_t{8} << 30;

std::string model_errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// A pinned digest is lower-case hex: 64 digits of SHA-256, or 40 of SHA-1
// where the repository publishes only that.
std::optional<security::DigestAlgorithm> pinned_digest_algorithm(std::string_view digest) noexcept {
  // An upper-case digest is refused, because `fetch_model` compares the digest as text. Empty text
  // passes this test, as `all_of` holds for an empty range, and is turned away by the two length
  // tests below.
  if (!std::ranges::all_of(digest, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
    return std::nullopt;
  }
  if (digest.size() == 64) return security::DigestAlgorithm::sha256;
  if (digest.size() == 40) return security::DigestAlgorithm::sha1;
  return std::nullopt;
}

std::string_view digest_algorithm_name(security::DigestAlgorithm algorithm) noexcept {
  return algorithm == security::DigestAlgorithm::sha1 ? "SHA-1" : "SHA-256";
}

std::uint8_t download_percent(std::uint64_t received, std::uint64_t total) noexcept {
  if (total == 0) return 100;
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  // Multiplying first keeps the fraction: 30,000,000 of 75,000,000 gives 3,000,000,000 /
  // 75,000,000 = 40. The comparison stops the product from wrapping. The cap at 100 is needed
  // because the totals are rounded figures that a real file may exceed: 78,000,000 of 75,000,000
  // would be 104.
  const std::uint64_t scaled = received > most / 100 ? most : received * 100;
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(scaled / total, 100));
}

// A model comes over https, or plain http from this machine only (the rule
// of requests that carry credentials); every hop of a redirect is held to
// it too.
Result<void> check_model_url(const std::string& url) {
  if (auto checked = security::validate_url(url, security::UrlSource::UserConfigured); !checked) {
    return std::unexpected(Error::download_failed("Request failed: " + checked.error().display()));
  }
  if (!security::validate_credential_url(url, security::UrlSource::UserConfigured)) {
    return std::unexpected(
        Error::download_failed("Request failed: models come over https (plain http only from this machine)"));
  }
  return {};
}

// The model hub answers a file's address with a redirect to where its
// content is served; the digest, not the address, vouches for the file.
constexpr int max_model_redirects = 5;

bool is_redirect_status(long status) noexcept {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Writes all of `bytes`; the errno of a failed write, else 0.
int write_model_chunk(int fd, std::string_view bytes) noexcept {
  // `write` may take fewer bytes than asked; the part written is dropped from the front and the
  // rest is tried again. A signal that interrupts it before any byte is written is no failure.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// The `.tmp` of one download: created on the first body byte (so a failed
// answer leaves none), removed unless the download kept it by renaming it.
class ModelTempFile {
 public:
  explicit ModelTempFile(fs::path path) : path_(std::move(path)) {}
  ModelTempFile(const ModelTempFile&) = delete;
  ModelTempFile& operator=(const ModelTempFile&) = delete;
  // Runs on every return from `fetch_model`. `created_` guards a file this object never opened:
  // when `open` fails, whatever is at the path stays. `kept_` guards the path after the rename.
  ~ModelTempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (created_ && !kept_) {
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }

  const fs::path& path() const noexcept { return path_; }
  bool is_open() const noexcept { return fd_ >= 0; }
  int fd() const noexcept { return fd_; }

  Result<void> open() {
    // The size's own folder is made here as well, so a download that fails before its first byte
    // creates no folder either.
    if (const std::error_code made = security::create_private_directories(path_.parent_path())) {
      return std::unexpected(Error::io("Failed to create directory: " + made.message()));
    }
    // Truncates what an interrupted download left; never writes through a
    // link planted in its place.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) return std::unexpected(Error::file_write("Failed to create file: " + model_errno_text(errno)));
    created_ = true;
    return {};
  }

  // Flushed before the rename, so a crash cannot leave an empty file under
  // the model's name in place of the one it replaced.
  Result<void> close() {
    // Taking the descriptor out first means the destructor cannot close it a second time, even
    // when closing reports an error. The number could belong to another file by then.
    const int fd = std::exchange(fd_, -1);
    const bool synced = ::fsync(fd) == 0;
    // Saved because the `close` below may overwrite `errno`. `close` stands on the left of `||` so
    // that it runs after a failed flush too; the flush's error is the one reported when both fail.
    const int sync_error = errno;
    if (::close(fd) != 0 || !synced) {
      return std::unexpected(Error::file_write("Write error: " + model_errno_text(synced ? errno : sync_error)));
    }
    return {};
  }

  void keep() noexcept { kept_ = true; }

 private:
  fs::path path_;
  int fd_ = -1;
  bool created_ = false;
  bool kept_ = false;
};

}  // namespace

// Rounded figures for the catalogue row and the progress total. The received length is never
// compared with them, so they need not match the real file exactly.
std::uint64_t nominal_file_size(ModelSize size) noexcept {
  switch (size) {
    case ModelSize::tiny:
      return 75'000'000;
    case ModelSize::base:
      return 140'000'000;
    case ModelSize::small:
      return 466'000'000;
    case ModelSize::medium:
      return 1'500'000'000;
  }
  return 0;
}

std::uint32_t ram_usage_mb(ModelSize size) noexcept {
  switch (size) {
    case ModelSize::tiny:
      return 1000;
    case ModelSize::base:
      return 1500;
    case ModelSize::small:
      return 2500;
    case ModelSize::medium:
      return 5000;
  }
  return 0;
}

std::string model_variant_name(ModelSize size) { return "openai_whisper-" + std::string(size_name(size)); }

// The name serves three uses at once: the file on disk, the last part of the download URL and the
// key into the pinned digests. Base with "en" gives "ggml-base.en.bin". `language` goes in
// unchanged, so it has to be checked with `is_model_language` first.
std::string model_file_name(ModelSize size, std::string_view language) {
  return "ggml-" + std::string(size_name(size)) + "." + std::string(language) + ".bin";
}

// The language becomes part of a path and a URL, so a slash or a dot, which could change the
// folder, is not accepted. "en" and "zh-TW" pass; an empty or 17-character text does not.
bool is_model_language(std::string_view language) noexcept {
  return !language.empty() && language.size() <= 16 && std::ranges::all_of(language, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

Result<fs::path> models_directory(const platform::UserPaths& paths) {
  const auto data = paths.home_data_dir();
  if (!data) return std::unexpected(Error::config("Cannot determine home directory"));
  return *data / "models" / "whisper.cpp";
}

// Has three outcomes: true for a known magic, false for a readable file with other first bytes,
// and an error when four bytes cannot be read, as with a 3-byte file. Callers need to look at both
// the result and the value in it.
Result<bool> verify_model_magic(const fs::path& path) {
  // Without O_NONBLOCK, opening a named pipe with no writer would hang before the regular-file
  // test below could refuse it. O_NOFOLLOW makes a symbolic link fail to open.
  const security::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.is_open()) return std::unexpected(Error::io("Failed to open model file: " + model_errno_text(errno)));
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    return std::unexpected(Error::io("Failed to open model file: " + model_errno_text(errno)));
  }
  if (!S_ISREG(status.st_mode)) return std::unexpected(Error::io("Failed to open model file: not a regular file"));
  std::array<unsigned char, 4> magic{};
  std::size_t have = 0;
  while (have < magic.size()) {
    const ssize_t n = ::pread(fd.get(), magic.data() + have, magic.size() - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(Error::io("Failed to read model magic: " + model_errno_text(errno)));
    if (n == 0) return std::unexpected(Error::io("Failed to read model magic: fewer than 4 bytes"));
    have += static_cast<std::size_t>(n);
  }
  return magic == ggml_magic || magic == gguf_magic;
}

// Each key must equal what `model_file_name` builds, or the lookup in `download_model` finds
// nothing. The 40-digit values make `pinned_digest_algorithm` choose SHA-1.
ModelDigests published_model_digests() {
  // The SHA-1 digests the whisper.cpp source lists for its model files
  // (models/README.md of the pinned whisper.cpp tree), the files being
  // served by the model repository under these names.
  return {
      {"ggml-tiny.en.bin", "c78c86eb1a8faa21b369bcd33207cc90d64ae9df"},
      {"ggml-base.en.bin", "137c40403d78fd54d454da0f9bd998f78703390c"},
      {"ggml-small.en.bin", "db8a495a91d927739e50b3fc1cc4c6b8f6c2d022"},
      {"ggml-medium.en.bin", "8c30f0e44ce9560643ebd10bbe50cd20eafd3723"},
  };
}

WhisperEngine::WhisperEngine(fs::path directory, ModelStoreOptions options)
    : directory_(std::move(directory)), options_(std::move(options)) {}

WhisperEngine::~WhisperEngine() = default;

Result<std::unique_ptr<WhisperEngine>> WhisperEngine::create(const platform::UserPaths& paths,
                                                             ModelStoreOptions options) {
  auto directory = models_directory(paths);
  if (!directory) return std::unexpected(std::move(directory.error()));
  if (const std::error_code made = security::create_private_directories(*directory)) {
    return std::unexpected(Error::io("Failed to create models directory: " + made.message()));
  }
  if (!options.http) options.http = std::make_shared<net::CurlHttpClient>();
  return std::unique_ptr<WhisperEngine>(new WhisperEngine(std::move(*directory), std::move(options)));
}

fs::path WhisperEngine::model_path(ModelSize size, std::string_view language) const {
  return directory_ / model_variant_name(size) / model_file_name(size, language);
}

std::vector<ModelInfo> WhisperEngine::list_models() const {
  const std::shared_lock store(store_mutex_);
  std::vector<ModelInfo> rows;
  rows.reserve(all_model_sizes.size());
  for (const ModelSize size : all_model_sizes) {
    std::error_code ignored;
    // Only looks whether something has the model's name, even a broken link; the size and magic
    // tests are left to `is_model_downloaded`, so the two can disagree about a damaged file.
    const bool present = fs::exists(fs::symlink_status(model_path(size, catalogue_language), ignored));
    rows.push_back({.size = size,
                    .language = std::string(catalogue_language),
                    .downloaded = present,
                    .file_size_bytes = nominal_file_size(size),
                    .ram_usage_mb = ram_usage_mb(size)});
  }
  return rows;
}

bool WhisperEngine::is_model_downloaded(ModelSize size, std::string_view language) const {
  if (!is_model_language(language)) return false;
  const std::shared_lock store(store_mutex_);
  const fs::path path = model_path(size, language);
  std::error_code error;
  // The tests run from cheap to costly. `symlink_status` does not follow links, so a link to a
  // model counts as not downloaded, as `verify_model_magic` would refuse it too.
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return false;
  const std::uintmax_t length = fs::file_size(path, error);
  if (error) return false;
  if (length < min_model_file_bytes) {
    spdlog::warn("Model file too small, likely corrupt path={} bytes={}", path.string(), length);
    return false;
  }
  const auto magic = verify_model_magic(path);
  return magic && *magic;
}

Result<void> WhisperEngine::delete_model(ModelSize size, std::string_view language) {
  if (!is_model_language(language)) return std::unexpected(Error::validation("Invalid model language"));
  const std::shared_lock store(store_mutex_);
  const fs::path path = model_path(size, language);
  std::error_code error;
  // Deleting a model that is not there succeeds. `remove` below can also return false without an
  // error if the file vanished in between, and that counts as success as well.
  if (!fs::exists(fs::symlink_status(path, error))) return {};
  if (!fs::remove(path, error) && error) {
    return std::unexpected(Error::io("Failed to delete model: " + error.message()));
  }
  // The folder goes only once nothing else of the model is left in it.
  std::error_code ignored;
  if (fs::is_empty(path.parent_path(), ignored)) fs::remove(path.parent_path(), ignored);
  return {};
}

std::optional<ModelDownloadProgress> WhisperEngine::get_download_progress() const {
  // The pointer is copied under one lock and the value read under the other, never holding both.
  // The copy keeps the slot alive if the download ends and clears `progress_` in between.
  std::shared_ptr<ProgressSlot> slot;
  {
    const std::lock_guard lock(progress_mutex_);
    slot = progress_;
  }
  if (!slot) return std::nullopt;
  const std::lock_guard lock(slot->mutex);
  return slot->value;
}

void WhisperEngine::set_progress_slot(std::shared_ptr<ProgressSlot> slot) {
  const std::lock_guard lock(progress_mutex_);
  progress_ = std::move(slot);
}

Result<void> WhisperEngine::download_model(ModelSize size, std::string_view language) {
  if (!is_model_language(language)) return std::unexpected(Error::validation("Invalid model language"));
  const std::string file_name = model_file_name(size, language);
  const auto pinned = options_.digests.find(file_name);
  const auto algorithm =
      pinned == options_.digests.end() ? std::nullopt : pinned_digest_algorithm(pinned->second);
  if (!algorithm) {
    return std::unexpected(
        Error::download_failed("No digest is pinned for " + file_name + "; an unverified model is not downloaded"));
  }

  const std::string url = options_.model_base_url + "/" + file_name;
  if (auto checked = check_model_url(url); !checked) return checked;

  // Taken after the request checks, so a bad request fails without waiting for a running download.
  // The slot is published only under this lock; otherwise a waiting download would replace the
  // running one's progress.
  const std::unique_lock store(store_mutex_);
  auto slot = std::make_shared<ProgressSlot>();
  slot->value = ModelDownloadProgress{
      .size = size, .language = std::string(language), .total_bytes = nominal_file_size(size), .percent = 0};
  set_progress_slot(slot);
  auto fetched = fetch_model(size, language, url, {.algorithm = *algorithm, .hex = pinned->second}, *slot);
  // `fetch_model` returns its failures as values, so this line runs after them too, and readers
  // see no progress again.
  set_progress_slot(nullptr);
  return fetched;
}

Result<void> WhisperEngine::fetch_model(ModelSize size, std::string_view language, const std::string& url,
                                        const PinnedDigest& digest, ProgressSlot& slot) {
  const std::string file_name = model_file_name(size, language);
  const fs::path path = model_path(size, language);
  fs::path temp_path = path;
  // Same folder, other extension ("ggml-base.en.tmp"), so the rename at the end stays on one file
  // system and replaces an old model in one step.
  temp_path.replace_extension("tmp");
  ModelTempFile temp(std::move(temp_path));
  security::DigestStream hash(digest.algorithm);
  const std::uint64_t total = nominal_file_size(size);
  std::optional<Error> write_failure;

  net::HttpRequest request{.url = url, .url_source = security::UrlSource::UserConfigured};
  request.limits.timeout = std::chrono::milliseconds{0};
  request.limits.stall_timeout = options_.stall_timeout;
  request.limits.max_body_bytes = max_model_download_bytes;
  request.limits.read_failed_body = false;
  request.body_sink = [&](std::string_view chunk) {
    if (!temp.is_open()) {
      if (auto opened = temp.open(); !opened) {
        write_failure.emplace(std::move(opened.error()));
        return false;
      }
    }
    // Hashes exactly the bytes handed to the file, in order, so the file need not be read again
    // for its digest.
    hash.update(chunk);
    if (const int error = write_model_chunk(temp.fd(), chunk); error != 0) {
      write_failure.emplace(Error::file_write("Write error: " + model_errno_text(error)));
      return false;
    }
    return true;
  };
  request.on_progress = [&](std::uint64_t received) {
    const std::lock_guard lock(slot.mutex);
    slot.value = ModelDownloadProgress{.size = size,
                                       .language = std::string(language),
                                       .bytes_downloaded = received,
                                       .total_bytes = total,
                                       .percent = download_percent(received, total)};
  };

  auto response = options_.http->send(request);
  for (int hops = 0; response && is_redirect_status(response->status); ++hops) {
    const auto location = response->header("Location");
    if (!location || !(location->starts_with("https://") || location->starts_with("http://"))) {
      return std::unexpected(Error::download_failed("HTTP " + net::status_text(response->status) +
                                                    " without an absolute Location: " + request.url));
    }
    // `hops` counts the redirects already followed: at 0 to 4 the next address is tried, and a
    // sixth redirect, at 5, ends the download.
    if (hops == max_model_redirects) {
      return std::unexpected(Error::download_failed("Too many redirects: " + url));
    }
    request.url = std::string(*location);
    if (auto checked = check_model_url(request.url); !checked) return checked;
    response = options_.http->send(request);
  }
  if (write_failure) return std::unexpected(std::move(*write_failure));
  if (!response) {
    // A failure once the head has come is one of the body's.
    const auto* source = response.error().source();
    const auto* http = source ? std::get_if<HttpError>(source) : nullptr;
    const bool head_came = http != nullptr && http->status.has_value();
    return std::unexpected(
        Error::download_failed((head_came ? "Download error: " : "Request failed: ") + response.error().display()));
  }
  if (!net::is_success(response->status)) {
    return std::unexpected(
        Error::download_failed("HTTP " + net::status_text(response->status) + ": " + request.url));
  }
  // When no body came, the sink never opened the file. Opening it now gives `close` a descriptor,
  // and the magic test then refuses the file as having fewer than 4 bytes.
  if (!temp.is_open()) {
    if (auto opened = temp.open(); !opened) return std::unexpected(std::move(opened.error()));
  }
  const std::string actual = hash.finish();
  if (auto closed = temp.close(); !closed) return std::unexpected(std::move(closed.error()));

  const auto magic = verify_model_magic(temp.path());
  if (!magic) {
    return std::unexpected(Error::download_failed("Failed to verify downloaded model: " + magic.error().display()));
  }
  if (!*magic) {
    return std::unexpected(Error::download_failed(
        "Downloaded file is not a valid GGML/GGUF model. The download may have been corrupted."));
  }
  std::error_code error;
  const std::uintmax_t length = fs::file_size(temp.path(), error);
  if (error) return std::unexpected(Error::io("Failed to read temp file metadata: " + error.message()));
  if (length < min_model_file_bytes) {
    return std::unexpected(Error::download_failed("Downloaded file is too small (" + std::to_string(length) +
                                                  " bytes). Expected at least " +
                                                  std::to_string(min_model_file_bytes) + " bytes."));
  }
  const std::string_view algorithm_name = digest_algorithm_name(digest.algorithm);
  // The tests before this one give a clearer reason for a cut-off or wrong answer; this one ties
  // the file to the pinned content. The text must match digit for digit.
  if (actual != digest.hex) {
    return std::unexpected(Error::download_failed("Downloaded file's " + std::string(algorithm_name) + " " + actual +
                                                  " is not the one pinned for " + file_name + " (" + digest.hex +
                                                  ")"));
  }
  spdlog::info("Model download verified file={} digest={} {}", file_name, algorithm_name, actual.substr(0, 16));
  // A failure here leaves an earlier model untouched, and the temporary file goes with `temp`.
  fs::rename(temp.path(), path, error);
  if (error) return std::unexpected(Error::file_write("Failed to rename temp file: " + error.message()));
  temp.keep();
  return {};
}

}  // namespace mw::dictation
