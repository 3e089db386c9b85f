/*
 * Finds the real model file for a size and language in the folder an environment variable names,
 * and accepts it only when its SHA-1 matches the published digest. Each check that fails returns
 * early with its reason in `missing` and no path.
 */
#include "tests/support/real_whisper_model.hpp"

#include <array>
#include <cstdlib>
#include <fstream>

#include "core/dictation/models.hpp"
#include "core/security/integrity.hpp"

namespace mw::test {

namespace fs = std::filesystem;

namespace {

// Reads in 64 KiB pieces. The last, short read sets the stream's fail state, so gcount keeps its
// bytes: 100000 bytes are hashed as 65536 and then 34464.
std::string sha1_of_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  security::DigestStream digest(security::DigestAlgorithm::sha1);
  std::array<char, 1 << 16> buffer{};
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  }
  return digest.finish();
}

}  // namespace

RealWhisperModel real_whisper_model(dictation::ModelSize size, std::string_view language) {
  const std::string name = dictation::model_file_name(size, language);
  const char* folder = std::getenv(std::string(real_whisper_models_variable).c_str());
  // A variable set to an empty string counts as unset.
  if (folder == nullptr || *folder == '\0') {
    return {.missing = "no real weights: set " + std::string(real_whisper_models_variable) +
                       " to a folder holding the published " + name};
  }
  const fs::path path = fs::path(folder) / name;
  // With an error code, a failing lookup gives false instead of throwing.
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return {.missing = path.string() + " is not there"};
  const auto digests = dictation::published_model_digests();
  const auto published = digests.find(name);
  if (published == digests.end()) return {.missing = name + " has no published digest"};
  if (sha1_of_file(path) != published->second) {
    return {.missing = path.string() + " is not the published file (its SHA-1 differs)"};
  }
  return {.path = path};
}

}  // namespace mw::test
