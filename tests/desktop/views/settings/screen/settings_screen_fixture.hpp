#pragma once

// The settings screen over fakes: the sync provider and the account
// services of this folder, a settings store and a theme store in a
// temporary directory, a clock moved by hand with relative dates in
// American English on UTC, and a recording URL opener.

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QSettings>
#include <QString>

#include <unicode/locid.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "desktop/views/kit/theme.hpp"
#include "desktop/views/settings/screen/settings_controller.hpp"
#include "tests/desktop/views/settings/screen/fake_settings_services.hpp"
#include "tests/desktop/views/settings/screen/fake_sync_provider.hpp"
#include "tests/support/fake_url_opener.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {

inline constexpr const char* test_product_site = "https://marblewick.example";

// Awaits `task` through a nested event loop.
template <class T>
T finish(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

inline models::Device device(std::string id, std::string name, std::string platform = "linux",
                             std::optional<models::Date> last_seen = std::nullopt) {
  return models::Device{
      .id = std::move(id), .name = std::move(name), .platform = std::move(platform), .last_seen = last_seen};
}

inline models::MarblewickError error(models::MarblewickErrorKind kind, std::string text = {}) {
  return models::MarblewickError{kind, std::move(text)};
}

class SettingsScreenFixture : public ::testing::Test {
 protected:
  [[nodiscard]] QString store_file() const { return QString::fromStdString((dir_ / "desktop.ini").string()); }
  [[nodiscard]] QString theme_file() const { return QString::fromStdString((dir_ / "theme.ini").string()); }

  [[nodiscard]] views::settings::SettingsScreenParts parts() {
    return views::settings::SettingsScreenParts{
        .sync = sync_,
        .auth = services_,
        .devices = services_,
        .feedback = services_,
        .store = &store_,
        .themes = themes_,
        .announce_display_change = [this] { ++announced_; },
        .url_opener = opener_,
        .product_site = product_site_,
        .dates = views::settings::RelativeDates(clock_, icu::Locale("en", "US"), "UTC"),
        .on_sign_out = [this] { ++signed_out_; },
    };
  }

  std::unique_ptr<views::settings::SettingsController> screen(views::settings::SettingsScreenInputs inputs = {}) {
    return std::make_unique<views::settings::SettingsController>(parts(), std::move(inputs));
  }

  // What a later reader of the store finds.
  [[nodiscard]] QVariant stored(const char* key) const {
    QSettings reader(store_file(), QSettings::IniFormat);
    return reader.value(QLatin1String(key));
  }

  TempDir dir_;
  QSettings store_{store_file(), QSettings::IniFormat};
  kit::ThemeManager themes_{theme_file()};
  ManualClock clock_;
  FakeSyncProvider sync_;
  FakeSettingsServices services_;
  FakeUrlOpener opener_;
  std::string product_site_ = test_product_site;
  int announced_ = 0;
  int signed_out_ = 0;
};

}  // namespace mw::test
