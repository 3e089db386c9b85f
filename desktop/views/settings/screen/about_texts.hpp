#pragma once

// The fixed texts of the App section's "Version" row and of the about
// screen: the product's name, its tagline and this build's version.
//
// The version is the project's version the build was configured with; a
// build without one (none, or empty) shows "1.0.0".

#include <optional>
#include <string>
#include <string_view>

namespace mw::views::settings {

class AboutTexts {
 public:
  // Lower case, as the about screen sets it.
  static constexpr std::string_view product_name = "marblewick";
  static constexpr std::string_view tagline = "Your Markdown files. Everywhere. Finally organized.";
  static constexpr std::string_view fallback_version = "1.0.0";

  // The build's MW_VERSION.
  [[nodiscard]] static std::optional<std::string> built_version();

  explicit AboutTexts(const std::optional<std::string>& version = built_version());

  // The "Version" row's value, shown verbatim.
  [[nodiscard]] const std::string& version() const noexcept { return version_; }
  // The about screen's line: "Version " and the version.
  [[nodiscard]] std::string version_line() const;

 private:
  std::string version_;
};

}  // namespace mw::views::settings
