/*
 * Turns errors into text: the description a person sees, the name of the case, and a plain
 * sentence for trouble with the disk. The first two switch over labels generated from the header's
 * one list of cases, so a case added there gets both. The disk sentence stands apart and is found
 * by searching the system's words.
 */
#include "desktop/models/error.hpp"

#include <algorithm>
#include <array>

#include "core/text/utf8.hpp"

namespace mw::models {
namespace {

struct DiskTrouble {
  std::string_view words;
  std::string_view sentence;
};

constexpr std::string_view no_space_sentence =
    "There is not enough space on the disk. Please free some space and try again.";

// Words are in lower case, as they are searched for in lowered text; the first row found wins.
constexpr std::array<DiskTrouble, 4> disk_troubles = {{
    {"no space left on device", no_space_sentence},
    {"disk quota exceeded", no_space_sentence},
    {"database or disk is full", no_space_sentence},
    {"read-only file system", "The disk is read-only, so the file cannot be written."},
}};

}  // namespace

std::optional<std::string_view> disk_trouble_sentence(std::string_view original) {
  // Text that cannot be lowered is searched as it stands. "Write failed: No space left on device"
  // matches the first row once lowered.
  const std::string lower = utf8::to_lower(original).value_or(std::string(original));
  const auto found = std::ranges::find_if(
      disk_troubles, [&lower](const DiskTrouble& trouble) { return lower.find(trouble.words) != std::string::npos; });
  if (found == disk_troubles.end()) return std::nullopt;
  return found->sentence;
}

std::string MarblewickError::description() const {
  switch (kind) {
#define MW_MARBLEWICK_ERROR_PREFIXED(name, prefix) \
  case MarblewickErrorKind::name: return std::string(prefix) + payload;
// A fixed text leaves the payload out, which keeps conflictDetected's id from view.
#define MW_MARBLEWICK_ERROR_FIXED(name, text) \
  case MarblewickErrorKind::name: return text;
    MW_MARBLEWICK_ERRORS(MW_MARBLEWICK_ERROR_PREFIXED, MW_MARBLEWICK_ERROR_FIXED)
#undef MW_MARBLEWICK_ERROR_PREFIXED
#undef MW_MARBLEWICK_ERROR_FIXED
  }
  // Reached when kind holds a value outside the list.
  return payload;
}

std::string_view case_name(MarblewickErrorKind kind) noexcept {
  switch (kind) {
#define MW_MARBLEWICK_ERROR_NAME(name, text) \
  case MarblewickErrorKind::name: return #name;
    MW_MARBLEWICK_ERRORS(MW_MARBLEWICK_ERROR_NAME, MW_MARBLEWICK_ERROR_NAME)
#undef MW_MARBLEWICK_ERROR_NAME
  }
  return "internal";
}

}  // namespace mw::models
