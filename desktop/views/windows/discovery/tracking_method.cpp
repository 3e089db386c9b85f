/*
 * Keeps every method's texts in one table and answers the lookups from it, using the method's
 * number as the row. Finding a method from its raw value goes the other way, by searching the same
 * table.
 */
#include "desktop/views/windows/discovery/tracking_method.hpp"

namespace mw::views::discovery {

namespace {

// The views point at string literals, so what the accessors hand out stays valid for the whole
// run.
struct MethodTexts {
  std::string_view raw;
  std::string_view display_name;
  std::string_view badge;
  std::string_view icon;
  std::string_view description;
};

// In case order.
constexpr std::array<MethodTexts, 4> texts = {{
    {"frontmatter", "Frontmatter Injection", "[i]", "text.badge.plus",
     "Injects a UUID in YAML frontmatter. Survives renames and moves."},
    {"html_comment", "HTML Comment", "[h]", "chevron.left.forwardslash.chevron.right",
     "Adds an invisible HTML comment with UUID. Ideal for README files."},
    {"user_toml", "User TOML", "[t]", "person.crop.circle",
     "Adds file path to ~/.marblewick/marblewick.toml. Path-based tracking."},
    {"project_toml", "Project TOML", "[p]", "folder.badge.gearshape",
     "Adds file path to project's marblewick.toml. Path-based tracking."},
}};

// projectToml is 3 and reads the fourth row. Reordering the enum or the table alone would swap
// texts between methods. The index is not checked, so the value must be one of the four cases.
const MethodTexts& texts_of(TrackingMethod method) noexcept { return texts[static_cast<std::size_t>(method)]; }

}  // namespace

std::string_view raw_value(TrackingMethod method) noexcept { return texts_of(method).raw; }

// Compares with what raw_value gives, so the two directions cannot disagree; "HTML_Comment" finds
// none.
std::optional<TrackingMethod> tracking_method_from_raw(std::string_view raw) noexcept {
  for (const TrackingMethod method : all_tracking_methods) {
    if (raw_value(method) == raw) return method;
  }
  return std::nullopt;
}

std::string_view display_name(TrackingMethod method) noexcept { return texts_of(method).display_name; }
std::string_view badge(TrackingMethod method) noexcept { return texts_of(method).badge; }
std::string_view icon(TrackingMethod method) noexcept { return texts_of(method).icon; }
std::string_view description(TrackingMethod method) noexcept { return texts_of(method).description; }

// The footer hint follows from this too, so a further path-based method has to be named here.
bool is_path_based(TrackingMethod method) noexcept {
  return method == TrackingMethod::userToml || method == TrackingMethod::projectToml;
}

// A count of 3 gives "these 3 files".
std::string tracking_question(std::int64_t file_count) {
  const std::string object = file_count == 1 ? "this file" : "these " + std::to_string(file_count) + " files";
  return "How should Marblewick track " + object + "?";
}

std::string_view tracking_hint(TrackingMethod method) noexcept {
  return is_path_based(method) ? "Path-based (loses tracking if moved)" : "Survives renames/moves";
}

}  // namespace mw::views::discovery
