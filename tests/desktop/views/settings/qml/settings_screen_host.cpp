// `SettingsScreenHost` (import Marblewick.SettingsTest): the real settings
// screen controller over the screen's fakes, for the Quick Tests. A test
// arranges the fakes (the user, the devices, failures and held calls, the
// stored keys, the site), then calls start() and hands `controller` to the
// screen. The store and the theme live in a temporary directory; the
// clock is moved by hand and dates are written in American English on UTC.

#include <QCoreApplication>
#include <QObject>
#include <QQmlEngine>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <unicode/locid.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "desktop/views/kit/theme.hpp"
#include "desktop/views/settings/screen/settings_controller.hpp"
#include "tests/desktop/views/settings/screen/fake_settings_services.hpp"
#include "tests/desktop/views/settings/screen/fake_sync_provider.hpp"
#include "tests/support/fake_url_opener.hpp"
#include "tests/support/manual_clock.hpp"

namespace {

using mw::views::settings::SettingsController;

class SettingsScreenHost : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* controller READ controller NOTIFY started)
  // Set before start().
  Q_PROPERTY(QString productSite MEMBER product_site_ NOTIFY productSiteChanged)
  // Empty: a build without a version.
  Q_PROPERTY(QString version MEMBER version_ NOTIFY versionChanged)
  Q_PROPERTY(int displayAnnouncements READ display_announcements NOTIFY displayAnnounced)
  Q_PROPERTY(int signOuts READ sign_outs NOTIFY signedOut)

 public:
  explicit SettingsScreenHost(QObject* parent = nullptr) : QObject(parent) {
    // Noon, so that a day back is yesterday on UTC.
    clock_.advance(std::chrono::hours(12));
  }
  ~SettingsScreenHost() override = default;
  SettingsScreenHost(const SettingsScreenHost&) = delete;
  SettingsScreenHost& operator=(const SettingsScreenHost&) = delete;

  [[nodiscard]] QObject* controller() const { return controller_.get(); }
  [[nodiscard]] int display_announcements() const noexcept { return announced_; }
  [[nodiscard]] int sign_outs() const noexcept { return signed_out_; }

  // ---- the fakes, before or after start()
  Q_INVOKABLE void signIn(const QString& email) {
    services_.user = mw::views::settings::SettingsUser{.email = email.toStdString()};
  }
  // Seen `hoursAgo` hours before the clock's now.
  Q_INVOKABLE void addDevice(const QString& id, const QString& name, const QString& platform, int hoursAgo) {
    const auto seen =
        std::chrono::time_point_cast<std::chrono::microseconds>(clock_.wall_now()) - std::chrono::hours(hoursAgo);
    services_.listed_devices.push_back(mw::models::Device{
        .id = id.toStdString(), .name = name.toStdString(), .platform = platform.toStdString(), .last_seen = seen});
  }
  Q_INVOKABLE void setThisDevice(const QString& id) { services_.this_device_id = id.toStdString(); }
  // The next call of `operation` (the fakes' names) fails as the network does.
  Q_INVOKABLE void failNext(const QString& operation) {
    const mw::models::MarblewickError offline{mw::models::MarblewickErrorKind::network, "offline"};
    if (operation.startsWith(QLatin1String("set_sync_enabled")) || operation == QLatin1String("run_full_sync")) {
      sync_.fail_next(operation.toStdString(), offline);
    } else {
      services_.fail_next(operation.toStdString(), offline);
    }
  }
  Q_INVOKABLE void hold(const QString& operation) { services_.hold(operation.toStdString()); }
  Q_INVOKABLE void release(const QString& operation) { services_.release(operation.toStdString()); }
  Q_INVOKABLE void setOnline(bool online) { sync_.online = online; }
  Q_INVOKABLE void setSyncEnabled(bool enabled) { sync_.sync_enabled = enabled; }
  Q_INVOKABLE void setPendingRetries(int count) { sync_.pending_retries = count; }
  Q_INVOKABLE void setFullSyncResult(int synced, int folders) {
    sync_.full_sync_result.synced = synced;
    sync_.full_sync_result.directories_synced = folders;
  }

  // ---- what they were asked
  Q_INVOKABLE QStringList serviceCalls() const { return texts(services_.calls); }
  Q_INVOKABLE QStringList syncCalls() const { return texts(sync_.calls); }
  Q_INVOKABLE QStringList openedUrls() const { return texts(opener_.opened); }
  // [{email, subject, description, deviceInfo (null when none)}].
  Q_INVOKABLE QVariantList sentReports() const {
    QVariantList reports;
    for (const mw::test::SentBugReport& report : services_.sent_reports) {
      reports.push_back(
          QVariantMap{{QStringLiteral("email"), QString::fromStdString(report.email)},
                      {QStringLiteral("subject"), QString::fromStdString(report.subject)},
                      {QStringLiteral("description"), QString::fromStdString(report.description)},
                      {QStringLiteral("deviceInfo"),
                       report.device_info ? QVariant(QString::fromStdString(*report.device_info)) : QVariant()}});
    }
    return reports;
  }

  // ---- the store, as another reader of it finds it
  Q_INVOKABLE QVariant stored(const QString& key) const {
    QSettings reader(store_file(), QSettings::IniFormat);
    return reader.value(key);
  }
  Q_INVOKABLE void store(const QString& key, const QVariant& value) {
    store_.setValue(key, value);
    store_.sync();
  }

  // The controller over the fakes as they are now; the caller's known
  // e-mail and devices when `withKnownData`.
  Q_INVOKABLE void start(bool withKnownData = false) {
    mw::views::settings::SettingsScreenInputs inputs;
    if (withKnownData) {
      inputs.initial_devices = services_.listed_devices;
      if (services_.user) inputs.initial_user_email = services_.user->email;
    }
    std::optional<std::string> version;
    if (!version_.isEmpty()) version = version_.toStdString();
    controller_ = std::make_unique<SettingsController>(
        mw::views::settings::SettingsScreenParts{
            .sync = sync_,
            .auth = services_,
            .devices = services_,
            .feedback = services_,
            .store = &store_,
            .themes = themes_,
            .announce_display_change =
                [this] {
                  ++announced_;
                  emit displayAnnounced();
                },
            .url_opener = opener_,
            .product_site = product_site_.toStdString(),
            .dates = mw::views::settings::RelativeDates(clock_, icu::Locale("en", "US"), "UTC"),
            .on_sign_out =
                [this] {
                  ++signed_out_;
                  emit signedOut();
                },
            .version = version,
        },
        std::move(inputs));
    QQmlEngine::setObjectOwnership(controller_.get(), QQmlEngine::CppOwnership);
    emit started();
  }

 signals:
  void started();
  void productSiteChanged();
  void versionChanged();
  void displayAnnounced();
  void signedOut();

 private:
  template <class List>
  static QStringList texts(const List& list) {
    QStringList out;
    for (const auto& entry : list) out.push_back(QString::fromStdString(entry));
    return out;
  }
  [[nodiscard]] QString store_file() const { return dir_.filePath(QStringLiteral("desktop.ini")); }

  QTemporaryDir dir_;
  QSettings store_{store_file(), QSettings::IniFormat};
  mw::kit::ThemeManager themes_{dir_.filePath(QStringLiteral("theme.ini"))};
  mw::test::ManualClock clock_;
  mw::test::FakeSyncProvider sync_;
  mw::test::FakeSettingsServices services_;
  mw::test::FakeUrlOpener opener_;
  QString product_site_ = QStringLiteral("https://marblewick.example");
  QString version_ = QStringLiteral("2.3.4");
  int announced_ = 0;
  int signed_out_ = 0;
  // Last: it goes before the fakes it holds.
  std::unique_ptr<SettingsController> controller_;
};

void register_host() { qmlRegisterType<SettingsScreenHost>("Marblewick.SettingsTest", 1, 0, "SettingsScreenHost"); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(register_host)

#include "settings_screen_host.moc"
