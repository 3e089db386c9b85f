#pragma once

// The web pages the settings screen and its about screen open: the
// product site's documentation, terms and privacy pages and its home page,
// and the product's page on GitHub. Each address is a configured site
// with the page's path after it.
//
// A site opens only as an https URL with a host, as the core reads URLs
// (security::validate_url: the scheme exactly "https://", a host that
// parses), the host right after the scheme, with no space or control
// character inside, no user name or password, no query and no fragment;
// white space around it and slashes that end it are dropped. Any other site (empty, plain http, a file path,
// text that does not parse) leaves its links disabled: they have no
// address and never reach the opener.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/error.hpp"

namespace mw::platform {
class UrlOpener;
}

namespace mw::views::settings {

enum class SettingsLink : std::uint8_t { docs, terms_of_service, privacy_policy, website, github };

enum class LinkSite : std::uint8_t { product, github };

struct SettingsLinkRow {
  SettingsLink link;
  std::string_view title;
  std::string_view symbol;
  LinkSite site;
  // After the site; empty for its home page.
  std::string_view path;
};

// In the order of the screens' rows: the App and Legal sections', then the
// about screen's.
inline constexpr std::array<SettingsLinkRow, 5> settings_link_rows{{
    {SettingsLink::docs, "Docs", "book", LinkSite::product, "/docs"},
    {SettingsLink::terms_of_service, "Terms of Service", "doc.text", LinkSite::product, "/infopages/terms"},
    {SettingsLink::privacy_policy, "Privacy Policy", "hand.raised", LinkSite::product, "/infopages/privacy"},
    {SettingsLink::website, "Website", "globe", LinkSite::product, ""},
    {SettingsLink::github, "GitHub", "chevron.left.forwardslash.chevron.right", LinkSite::github, "/marblewick"},
}};

inline constexpr std::string_view default_github_site = "https://github.com";

// What open() answers for a disabled link.
inline constexpr std::string_view disabled_link_reason = "the link has no https address";

class SettingsLinks {
 public:
  explicit SettingsLinks(std::string_view product_site, std::string_view github_site = default_github_site);

  [[nodiscard]] static const SettingsLinkRow& row(SettingsLink link) noexcept;

  // The site as its pages are built on, or none when it cannot open.
  [[nodiscard]] static std::optional<std::string> checked_site(std::string_view site);

  // The address that opens; none for a disabled link.
  [[nodiscard]] const std::optional<std::string>& address(SettingsLink link) const noexcept;
  [[nodiscard]] bool is_enabled(SettingsLink link) const noexcept { return address(link).has_value(); }

  // Hands the address to `opener` and answers its outcome; a disabled link
  // is refused (Config, disabled_link_reason) before the opener is asked.
  [[nodiscard]] Result<void> open(SettingsLink link, platform::UrlOpener& opener) const;

 private:
  std::array<std::optional<std::string>, settings_link_rows.size()> addresses_;
};

}  // namespace mw::views::settings
