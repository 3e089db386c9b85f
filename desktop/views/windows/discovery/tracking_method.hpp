#pragma once

// How a tracked Markdown file is remembered: two methods write the note id
// into the file (it keeps its identity when moved or renamed), two record
// only its path in a TOML configuration (the file is untouched, but moving
// it loses the tracking). With the texts the tracking method sheet and the
// discovery window's footer show for each.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mw::views::discovery {

// In the order the sheet lists them; the values are the case numbers.
enum class TrackingMethod : std::uint8_t { frontmatter, htmlComment, userToml, projectToml };

inline constexpr std::array<TrackingMethod, 4> all_tracking_methods = {
    TrackingMethod::frontmatter, TrackingMethod::htmlComment, TrackingMethod::userToml, TrackingMethod::projectToml};

// "frontmatter", "html_comment", "user_toml", "project_toml"; also the id.
[[nodiscard]] std::string_view raw_value(TrackingMethod method) noexcept;
// The method whose raw value is exactly `raw` (case-sensitive, untrimmed).
[[nodiscard]] std::optional<TrackingMethod> tracking_method_from_raw(std::string_view raw) noexcept;

// "Frontmatter Injection", "HTML Comment", "User TOML", "Project TOML".
[[nodiscard]] std::string_view display_name(TrackingMethod method) noexcept;
// "[i]", "[h]", "[t]", "[p]".
[[nodiscard]] std::string_view badge(TrackingMethod method) noexcept;
// The symbol's name ("text.badge.plus", ...); the QML maps it to an icon.
[[nodiscard]] std::string_view icon(TrackingMethod method) noexcept;
// One sentence on what tracking with it does.
[[nodiscard]] std::string_view description(TrackingMethod method) noexcept;
// True for the two TOML methods.
[[nodiscard]] bool is_path_based(TrackingMethod method) noexcept;

// The sheet's question: "How should marblewick track this file?" for one
// file, "How should marblewick track these N files?" for any other count
// (0 too).
[[nodiscard]] std::string tracking_question(std::int64_t file_count);

// The sheet's footer hint for the chosen method: "Survives renames/moves"
// for the two that write into the file, "Path-based (loses tracking if
// moved)" for the TOML ones.
[[nodiscard]] std::string_view tracking_hint(TrackingMethod method) noexcept;

}  // namespace mw::views::discovery
