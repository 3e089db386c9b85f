// The screens' web links over configured sites: the addresses built from a
// good site, every link of a bad one disabled, and the opener asked only
// for an enabled link.

#include "desktop/views/settings/screen/settings_links.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_url_opener.hpp"

namespace mw::views::settings {
namespace settings_links_tests {

constexpr std::array product_links{SettingsLink::docs, SettingsLink::terms_of_service, SettingsLink::privacy_policy,
                                   SettingsLink::website};

TEST(SettingsLinks, PagesHangBelowTheConfiguredSites) {
  const SettingsLinks links("https://marblewick.app", "https://github.example");
  EXPECT_EQ(links.address(SettingsLink::docs), "https://marblewick.app/docs");
  EXPECT_EQ(links.address(SettingsLink::terms_of_service), "https://marblewick.app/infopages/terms");
  EXPECT_EQ(links.address(SettingsLink::privacy_policy), "https://marblewick.app/infopages/privacy");
  EXPECT_EQ(links.address(SettingsLink::website), "https://marblewick.app");
  EXPECT_EQ(links.address(SettingsLink::github), "https://github.example/marblewick");
  EXPECT_EQ(SettingsLinks("https://marblewick.app").address(SettingsLink::github), "https://github.com/marblewick");
}

TEST(SettingsLinks, SitesAreReadBeforeThePathsJoinThem) {
  struct Case {
    std::string_view site;
    std::string_view docs;
  } const cases[] = {
      {"https://marblewick.app/", "https://marblewick.app/docs"},
      {"https://marblewick.app///", "https://marblewick.app/docs"},
      {"  https://marblewick.app\n", "https://marblewick.app/docs"},
      {"https://example.com/marblewick/", "https://example.com/marblewick/docs"},
      {"https://marblewick.app:8443", "https://marblewick.app:8443/docs"},
      // A site of the user's own may be on this machine.
      {"https://localhost:8443", "https://localhost:8443/docs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.site));
    EXPECT_EQ(SettingsLinks(c.site).address(SettingsLink::docs), c.docs);
  }
}

TEST(SettingsLinks, ASiteThatIsNoHttpsUrlDisablesEveryLinkOnIt) {
  const std::vector<std::string_view> sites{
      "",
      "   ",
      "http://marblewick.app",
      "file:///",
      "file:///home/user/docs",
      "/",
      "marblewick.app",
      "ftp://marblewick.app",
      "javascript:alert(1)",
      "HTTPS://marblewick.app",
      "https://",
      "https:///",
      "https:///docs",
      "https://user:secret@marblewick.app",
      "https://marblewick.app@attacker.example",
      "https://marblewick.app?ref=settings",
      "https://marblewick.app/#top",
      "https://marble wick.app",
      "https://marble\twick.app",
      "https://marble\nwick.app",
      "https://marblewick.app\\@attacker.example",
      "https://[::1",
      "https://marblewick.app:99999",
  };
  test::FakeUrlOpener opener;
  for (const std::string_view site : sites) {
    SCOPED_TRACE(std::string(site));
    const SettingsLinks links(site, "https://github.com");
    for (const SettingsLink link : product_links) {
      EXPECT_FALSE(links.is_enabled(link));
      EXPECT_EQ(links.address(link), std::nullopt);
      const auto opened = links.open(link, opener);
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error().kind(), ErrorKind::Config);
      EXPECT_EQ(*opened.error().text(), disabled_link_reason);
    }
    // The other site's link is not touched.
    EXPECT_EQ(links.address(SettingsLink::github), "https://github.com/marblewick");
  }
  EXPECT_TRUE(opener.opened.empty()) << "a disabled link reached the opener";

  const SettingsLinks bad_github("https://marblewick.app", "http://github.com");
  EXPECT_FALSE(bad_github.is_enabled(SettingsLink::github));
  EXPECT_TRUE(bad_github.is_enabled(SettingsLink::docs));
}

TEST(SettingsLinks, AnEnabledLinkHandsItsAddressToTheOpener) {
  const SettingsLinks links("https://marblewick.app");
  test::FakeUrlOpener opener;
  EXPECT_TRUE(links.open(SettingsLink::privacy_policy, opener));
  EXPECT_TRUE(links.open(SettingsLink::github, opener));
  EXPECT_EQ(opener.opened,
            (std::vector<std::string>{"https://marblewick.app/infopages/privacy", "https://github.com/marblewick"}));

  opener.failure = "program not found: xdg-open";
  const auto failed = links.open(SettingsLink::docs, opener);
  ASSERT_FALSE(failed);
  EXPECT_EQ(*failed.error().text(), "program not found: xdg-open");
}

}  // namespace settings_links_tests
}  // namespace mw::views::settings
