#include "desktop/views/settings/screen/settings_links.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/platform/url_opener.hpp"
#include "core/security/url.hpp"

namespace mw::views::settings {
namespace settings_links {
namespace {

constexpr std::size_t index_of(SettingsLink link) noexcept { return static_cast<std::size_t>(link); }

// The table is indexed by the enumeration.
constexpr bool rows_in_link_order() {
  for (std::size_t i = 0; i < settings_link_rows.size(); ++i) {
    if (index_of(settings_link_rows[i].link) != i) return false;
  }
  return true;
}
static_assert(rows_in_link_order());

}  // namespace
}  // namespace settings_links

std::optional<std::string> SettingsLinks::checked_site(std::string_view site) {
  // The user's own configuration may name this machine; what matters is
  // that the address reads as https with a host.
  auto checked = security::validate_url(site, security::UrlSource::UserConfigured);
  if (!checked) return std::nullopt;
  std::string url = std::move(*checked);
  constexpr std::string_view scheme = "https://";
  if (!url.starts_with(scheme)) return std::nullopt;
  // The host right after the two slashes: a reader that skips further
  // slashes finds a host ("https:///docs" is "docs") where another finds
  // none.
  if (url.size() == scheme.size() || url[scheme.size()] == '/') return std::nullopt;
  // Browsers drop tabs and read spaces their own way: a site holds neither.
  if (std::ranges::any_of(url, [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; })) {
    return std::nullopt;
  }
  // A page's path after a query or a fragment would not name the page, and
  // a user name before the host is where a link hides its real host.
  if (url.find_first_of("?#") != std::string::npos) return std::nullopt;
  const std::size_t authority_end = url.find('/', scheme.size());
  const std::string_view authority = std::string_view(url).substr(scheme.size(), authority_end - scheme.size());
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  while (url.ends_with('/')) url.pop_back();
  return url;
}

SettingsLinks::SettingsLinks(std::string_view product_site, std::string_view github_site) {
  const std::optional<std::string> product = checked_site(product_site);
  const std::optional<std::string> github = checked_site(github_site);
  for (const SettingsLinkRow& row : settings_link_rows) {
    const std::optional<std::string>& site = row.site == LinkSite::product ? product : github;
    if (site) addresses_[settings_links::index_of(row.link)] = *site + std::string(row.path);
  }
}

const SettingsLinkRow& SettingsLinks::row(SettingsLink link) noexcept {
  return settings_link_rows[settings_links::index_of(link)];
}

const std::optional<std::string>& SettingsLinks::address(SettingsLink link) const noexcept {
  return addresses_[settings_links::index_of(link)];
}

Result<void> SettingsLinks::open(SettingsLink link, platform::UrlOpener& opener) const {
  const std::optional<std::string>& url = address(link);
  if (!url) return std::unexpected(Error::config(std::string(disabled_link_reason)));
  return opener.open_url(*url);
}

}  // namespace mw::views::settings
