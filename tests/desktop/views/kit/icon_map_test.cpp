#include "desktop/views/kit/icon_map.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace mw::test {
namespace {

namespace fs = std::filesystem;

// Every system symbol the views name, one a line.
std::vector<std::string> desktop_symbols() {
  std::ifstream in(fs::path(MW_SOURCE_DIR) / "tests/fixtures/desktop_symbols.txt");
  std::vector<std::string> symbols;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) symbols.push_back(line);
  }
  return symbols;
}

// The file an icon's address stands for: the theme's, or ours in the source
// tree, from which the views' resources ("qrc:/views/…") are built.
fs::path file_of(const QUrl& url) {
  if (url.isLocalFile()) return url.toLocalFile().toStdString();
  if (url.scheme() != QStringLiteral("qrc") || !url.path().startsWith(QStringLiteral("/views/"))) return {};
  return fs::path(MW_SOURCE_DIR) / "desktop" / url.path().mid(1).toStdString();
}

bool draws(const fs::path& file) { return !QImage(QString::fromStdString(file.string())).isNull(); }

TEST(IconMap, EverySymbolTheViewsNameIsDrawnByAnInstalledIconOrOneOfOurs) {
  const auto symbols = desktop_symbols();
  ASSERT_GT(symbols.size(), 100U);
  EXPECT_EQ(std::set<std::string>(symbols.begin(), symbols.end()).size(), symbols.size()) << "a symbol listed twice";

  const kit::IconMap icons(kit::IconMap::default_theme_dirs());
  for (const auto& symbol : symbols) {
    const QUrl url = icons.url(QString::fromStdString(symbol));
    EXPECT_NE(url, kit::IconMap::fallback_url()) << symbol;
    const fs::path file = file_of(url);
    ASSERT_FALSE(file.empty()) << symbol << " is drawn from " << url.toString().toStdString();
    EXPECT_TRUE(fs::is_regular_file(file)) << symbol << ": " << file;
    EXPECT_TRUE(draws(file)) << symbol << ": " << file << " is not an image Qt reads";
  }
}

TEST(IconMap, AnUnknownSymbolOrAMissingThemeGivesTheNeutralFallback) {
  const kit::IconMap icons(kit::IconMap::default_theme_dirs());
  for (const auto* unknown : {"", "no.such.symbol", "Folder", "folder "}) {
    EXPECT_EQ(icons.url(QString::fromLatin1(unknown)), kit::IconMap::fallback_url()) << '"' << unknown << '"';
  }
  // Our own icons need no theme; the theme's fall back without it.
  const kit::IconMap without_theme(QStringList{});
  EXPECT_EQ(without_theme.url(QStringLiteral("folder")), kit::IconMap::fallback_url());
  EXPECT_EQ(without_theme.url(QStringLiteral("diamond")), icons.url(QStringLiteral("diamond")));
  EXPECT_TRUE(draws(file_of(kit::IconMap::fallback_url())));
}

}  // namespace
}  // namespace mw::test
