#pragma once

// The speech model store: the four catalogue models as whisper.cpp ggml
// files in the user's models folder, their listing, the check that a file
// is usable, deletion, and the download from the model hub with a progress
// slot other threads read while it runs.
//
// Layout, shared with the desktop application's store:
//   ~/.marblewick/models/whisper.cpp/               the models directory
//     openai_whisper-<size>/ggml-<size>.<language>.bin
//     openai_whisper-<size>/ggml-<size>.<language>.tmp   while downloading
//
// A download is accepted only when its digest is the one pinned for the
// file's name: the hub is outside the system, and a model file is parsed by
// native code.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictation/model_size.hpp"
#include "core/error/error.hpp"
#include "core/net/http_client.hpp"
#include "core/platform/user_paths.hpp"
#include "core/security/integrity.hpp"

namespace mw::dictation {

// Every model file's first four bytes must be one of these: 6C 6D 67 67
// (the ggml magic 0x67676d6c as whisper.cpp reads it, little-endian) or
// "GGUF".
inline constexpr std::array<unsigned char, 4> ggml_magic{0x6C, 0x6D, 0x67, 0x67};
inline constexpr std::array<unsigned char, 4> gguf_magic{'G', 'G', 'U', 'F'};

// Below this a model file is taken for a broken one.
inline constexpr std::uint64_t min_model_file_bytes = 1'000'000;

// The language of every catalogue row.
inline constexpr std::string_view catalogue_language = "en";

// A download that receives nothing for this long fails.
inline constexpr std::chrono::seconds model_download_stall_timeout{600};

// The folder of the public whisper.cpp model repository the files come
// from, without a trailing slash.
inline constexpr std::string_view default_model_base_url = "https://huggingface.co/ggerganov/whisper.cpp/resolve/main";

// The loaded speech model: its size, language and whisper.cpp context
// (core/dictation/whisper.cpp).
struct SpeechModel;

struct ModelInfo {
  ModelSize size = ModelSize::base;
  std::string language;
  bool downloaded = false;
  std::uint64_t file_size_bytes = 0;
  std::uint32_t ram_usage_mb = 0;

  bool operator==(const ModelInfo&) const = default;
};

struct ModelDownloadProgress {
  ModelSize size = ModelSize::base;
  std::string language;
  std::uint64_t bytes_downloaded = 0;
  std::uint64_t total_bytes = 0;  // the size's nominal file size
  std::uint8_t percent = 0;       // 0 to 100

  bool operator==(const ModelDownloadProgress&) const = default;
};

// The catalogue's fixed figures: the nominal file size (the listing's size
// and a download's progress total) and the memory figure.
[[nodiscard]] std::uint64_t nominal_file_size(ModelSize size) noexcept;
[[nodiscard]] std::uint32_t ram_usage_mb(ModelSize size) noexcept;

// "openai_whisper-<size>": the model's folder, as the desktop's store names
// it.
[[nodiscard]] std::string model_variant_name(ModelSize size);

// "ggml-<size>.<language>.bin".
[[nodiscard]] std::string model_file_name(ModelSize size, std::string_view language);

// Whether a language text may name a model file: 1 to 16 ASCII letters,
// digits, '-' or '_'. Anything else (a separator, "..") could reach outside
// the models directory.
[[nodiscard]] bool is_model_language(std::string_view language) noexcept;

// The models directory of `paths`: the home data folder + "models/whisper.cpp";
// Config "Cannot determine home directory" without a home.
[[nodiscard]] Result<std::filesystem::path> models_directory(const platform::UserPaths& paths);

// Whether the regular file at `path` (never through a final symbolic link)
// starts with an accepted magic. Io "Failed to open model file: " + cause;
// Io "Failed to read model magic: " + cause for fewer than four bytes.
[[nodiscard]] Result<bool> verify_model_magic(const std::filesystem::path& path);

// The pinned digest (lower-case hex: 64 digits of SHA-256, or 40 of SHA-1)
// of each model file the store may download, by file name.
using ModelDigests = std::map<std::string, std::string, std::less<>>;

// The digests of the catalogue's files as the whisper.cpp source publishes
// them (SHA-1). A file without a well-formed digest is never downloaded.
[[nodiscard]] ModelDigests published_model_digests();

struct ModelStoreOptions {
  // https, or plain http to this machine only.
  std::string model_base_url = std::string(default_model_base_url);
  ModelDigests digests = published_model_digests();
  std::chrono::seconds stall_timeout = model_download_stall_timeout;
  // Null: a client of the store's own, made when it is created.
  std::shared_ptr<net::HttpClient> http;
};

// The one model store of the process. Listing, deletion and the check share
// the store with each other and wait for a running download, which holds it
// alone from start to end; the progress query never waits for it. Safe to
// use from several threads.
class WhisperEngine {
 public:
  // Creates the models directory (0700, with missing parents). Config
  // "Cannot determine home directory"; Io "Failed to create models
  // directory: " + cause.
  [[nodiscard]] static Result<std::unique_ptr<WhisperEngine>> create(const platform::UserPaths& paths,
                                                                     ModelStoreOptions options = {});

  WhisperEngine(const WhisperEngine&) = delete;
  WhisperEngine& operator=(const WhisperEngine&) = delete;
  ~WhisperEngine();

  [[nodiscard]] const std::filesystem::path& directory() const noexcept { return directory_; }

  // <models directory>/openai_whisper-<size>/ggml-<size>.<language>.bin, the
  // language as given (check it with is_model_language before use).
  [[nodiscard]] std::filesystem::path model_path(ModelSize size, std::string_view language) const;

  // Four rows, tiny to medium, language "en"; `downloaded` when anything
  // stands at the model's path, whatever its content.
  [[nodiscard]] std::vector<ModelInfo> list_models() const;

  // Whether the model's file is a regular file (not a link) of at least
  // min_model_file_bytes with an accepted magic. A file too small is
  // logged as a warning.
  [[nodiscard]] bool is_model_downloaded(ModelSize size, std::string_view language) const;

  // Removes the model's file, then its folder if that is left empty;
  // nothing there is success. Io "Failed to delete model: " + cause.
  [[nodiscard]] Result<void> delete_model(ModelSize size, std::string_view language);

  // The running download's last published progress; none when no download
  // runs.
  [[nodiscard]] std::optional<ModelDownloadProgress> get_download_progress() const;

  // Fetches <base url>/ggml-<size>.<language>.bin into the model's `.tmp`,
  // hashing it as it arrives, and renames it over the model file once its
  // magic, size and pinned digest pass. On any failure the `.tmp` is gone
  // and a model file already in place is untouched.
  [[nodiscard]] Result<void> download_model(ModelSize size, std::string_view language);

  // Speech recognition with the loaded model; see core/dictation/whisper.hpp.
  [[nodiscard]] Result<void> load_model(ModelSize size, std::string_view language);
  [[nodiscard]] Result<std::string> transcribe(std::span<const float> samples) const;
  // As load_model, but the loaded model serves on while the new one is
  // read and stays loaded when the load fails.
  [[nodiscard]] Result<void> replace_model(ModelSize size, std::string_view language);
  // As transcribe, with the segment texts as the library gives them, each
  // apart and untrimmed; the library stops soon once `abort` is set.
  [[nodiscard]] Result<std::vector<std::string>> transcribe_segments(std::span<const float> samples,
                                                                    const std::atomic<bool>& abort) const;

 private:
  friend struct SpeechModelAccess;

  struct ProgressSlot {
    mutable std::mutex mutex;
    std::optional<ModelDownloadProgress> value;
  };

  WhisperEngine(std::filesystem::path directory, ModelStoreOptions options);

  struct PinnedDigest {
    security::DigestAlgorithm algorithm;
    std::string hex;
  };

  void set_progress_slot(std::shared_ptr<ProgressSlot> slot);
  [[nodiscard]] Result<void> fetch_model(ModelSize size, std::string_view language, const std::string& url,
                                         const PinnedDigest& digest, ProgressSlot& slot);

  const std::filesystem::path directory_;
  const ModelStoreOptions options_;
  // Held shared by listing, deletion and the check, alone by a download.
  mutable std::shared_mutex store_mutex_;
  // The running download's slot; guarded by its own lock, never by
  // store_mutex_, so the progress query does not wait for a download.
  mutable std::mutex progress_mutex_;
  std::shared_ptr<ProgressSlot> progress_;
  // None until a load succeeds; replaced under store_mutex_ held alone, read
  // under it shared. A transcription keeps its own reference while it runs.
  std::shared_ptr<const SpeechModel> speech_model_;
};

}  // namespace mw::dictation
