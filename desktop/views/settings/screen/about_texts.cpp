/*
 * Settles the version text once, at construction: an absent or empty string gives the fallback, so
 * "Version " always has something after it.
 */
#include "desktop/views/settings/screen/about_texts.hpp"

namespace mw::views::settings {

std::optional<std::string> AboutTexts::built_version() { return std::string(MW_VERSION); }

AboutTexts::AboutTexts(const std::optional<std::string>& version)
    : version_(version && !version->empty() ? *version : std::string(fallback_version)) {}

std::string AboutTexts::version_line() const { return "Version " + version_; }

}  // namespace mw::views::settings
