// The settings screen's lower rows: the appearance and editor preferences,
// the App and Legal rows (version, links, the bug report sheet) and the
// device list the Devices row pushes.

#include <QQmlEngine>
#include <QSettings>
#include <QVariantMap>

#include <spdlog/spdlog.h>

#include <array>
#include <memory>
#include <span>
#include <utility>

#include "core/platform/url_opener.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/theme.hpp"
#include "desktop/views/settings/general/autosave_duration.hpp"
#include "desktop/views/settings/screen/device_list_controller.hpp"
#include "desktop/views/settings/screen/settings_controller.hpp"
#include "desktop/views/settings/screen/settings_services.hpp"

namespace mw::views::settings {
// A namespace of its own: the library builds in unity batches.
namespace settings_rows {
namespace {

// Cloned from the default logger on the first call and kept for the whole run, so a default logger
// installed after that call does not reach these messages.
spdlog::logger& rows_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("SettingsScreen");
  return *logger;
}

struct LinkKey {
  SettingsLink link;
  const char* key;
};

// The keys are how a link travels to the view and back: links() gives them out and openLink()
// looks them up. A row added to settings_link_rows needs its key here as well. The array would
// still compile without one, since it takes its size from the rows, but key_of would answer an
// empty key for the new link.
constexpr std::array<LinkKey, settings_link_rows.size()> link_keys{{
    {SettingsLink::docs, "docs"},
    {SettingsLink::terms_of_service, "terms"},
    {SettingsLink::privacy_policy, "privacy"},
    {SettingsLink::website, "website"},
    {SettingsLink::github, "github"},
}};

const char* key_of(SettingsLink link) {
  for (const LinkKey& entry : link_keys) {
    if (entry.link == link) return entry.key;
  }
  return "";
}

// Answers none for a report that went out and the error's text for one that did not. The texts
// come by value so that they live in the coroutine across the wait; the feedback service is only
// referred to and has to outlive the send.
QCoro::Task<std::optional<QString>> send_report(SettingsFeedback& feedback, kit::BugReportTexts texts) {
  std::optional<std::string> device_info;
  // Empty information is passed on as none, not as an empty string.
  if (!texts.device_information.isEmpty()) device_info = texts.device_information.toStdString();
  state::ProviderResult<void> sent = co_await feedback.send_bug_report(
      texts.email.toStdString(), texts.subject.toStdString(), texts.description.toStdString(), std::move(device_info));
  if (sent) co_return std::nullopt;
  // The sheet shows the error's own description.
  co_return QString::fromStdString(sent.error().description());
}

}  // namespace
}  // namespace settings_rows

// ---- Appearance and Editor -------------------------------------------------

QString SettingsController::theme_name() const { return kit::qt_text(kit::label(parts_.themes.current_theme_id())); }

// Without a settings store the values are kept in memory under the same keys, so the rows still
// hold what the user picked, though not for a later run. The fallback answers for a key that was
// never written.
QVariant SettingsController::stored(const char* key, const QVariant& fallback) const {
  if (parts_.store == nullptr) return unstored_.value(QLatin1String(key), fallback);
  return parts_.store->value(QLatin1String(key), fallback);
}

// Written through at once, so the editor, the note tree and a later run
// read it.
void SettingsController::store(const char* key, const QVariant& value) {
  if (parts_.store == nullptr) {
    unstored_.insert(QLatin1String(key), value);
    return;
  }
  parts_.store->setValue(QLatin1String(key), value);
  parts_.store->sync();
  // Asked after sync(), since setValue alone need not touch the disk and so cannot show a failed
  // write. A failure is only logged: the setters go on to emit their signals either way.
  if (parts_.store->status() != QSettings::NoError)
    settings_rows::rows_log().warn("Could not write \"{}\" to the settings store", key);
}

bool SettingsController::show_file_name() const { return stored(show_file_name_key, false).toBool(); }

void SettingsController::set_show_file_name(bool show) {
  // A value equal to the current one stops here, which keeps a two-way binding from echoing back
  // and spares a write to disk.
  if (show == show_file_name()) return;
  // Stored before anyone hears of it, so that a listener reads the new value.
  store(show_file_name_key, show);
  emit showFileNameChanged();
  // The signal reaches this object's listeners; the callback is a separate, optional announcement
  // and may be unset.
  if (parts_.announce_display_change) parts_.announce_display_change();
}

// A key never written reads as true. Setting true on a fresh store therefore returns early and
// writes nothing; the key first appears when the user picks false.
bool SettingsController::default_editor_view() const { return stored(default_raw_source_mode_key, true).toBool(); }

void SettingsController::set_default_editor_view(bool raw) {
  if (raw == default_editor_view()) return;
  store(default_raw_source_mode_key, raw);
  emit defaultEditorViewChanged();
}

bool SettingsController::autosave_enabled() const { return stored(autosave_enabled_key, true).toBool(); }

void SettingsController::set_autosave_enabled(bool enabled) {
  if (enabled == autosave_enabled()) return;
  store(autosave_enabled_key, enabled);
  emit autosaveChanged();
}

// A stored value that does not read as an integer, such as "abc", gives the default. An integer
// passes through even when no option has it, so callers cannot take the result for an offered
// duration.
int SettingsController::autosave_duration() const {
  const int fallback = autosave_duration_raw_value(default_autosave_duration);
  bool ok = false;
  const int seconds = stored(autosave_duration_key, fallback).toInt(&ok);
  return ok ? seconds : fallback;
}

void SettingsController::set_autosave_duration(int seconds) {
  // Only a number that stands for one of the durations is stored; any other is dropped without a
  // signal.
  if (!autosave_duration_from_raw_value(seconds) || seconds == autosave_duration()) return;
  store(autosave_duration_key, seconds);
  // One signal serves both the switch and the duration, so a listener rereads the two together.
  emit autosaveChanged();
}

// The index counts in all_autosave_durations, the order autosave_duration_options() lists them in,
// so it can select directly in that list.
int SettingsController::autosave_duration_index() const {
  // A stored number the picker does not offer selects nothing.
  const std::optional<AutosaveDuration> stored_duration = autosave_duration_from_raw_value(autosave_duration());
  if (!stored_duration) return -1;
  for (std::size_t i = 0; i < all_autosave_durations.size(); ++i) {
    if (all_autosave_durations[i] == *stored_duration) return static_cast<int>(i);
  }
  return -1;
}

QVariantList SettingsController::autosave_duration_options() {
  QVariantList options;
  for (const AutosaveDuration duration : all_autosave_durations) {
    options.append(QVariantMap{{QStringLiteral("seconds"), autosave_duration_raw_value(duration)},
                               {QStringLiteral("label"), kit::qt_text(autosave_duration_label(duration))}});
  }
  return options;
}

// ---- Ping, Security, App ---------------------------------------------------

void SettingsController::set_show_ping_settings(bool show) {
  if (show_ping_settings_ == show) return;
  show_ping_settings_ = show;
  emit showPingSettingsChanged();
}

void SettingsController::set_show_encryption_settings(bool show) {
  if (show_encryption_settings_ == show) return;
  show_encryption_settings_ = show;
  emit showEncryptionSettingsChanged();
}

QString SettingsController::app_version() const { return QString::fromStdString(about_.version()); }

QString SettingsController::version_line() const { return QString::fromStdString(about_.version_line()); }

// Disabled links are listed too, with "enabled" false, so the view decides how to show them.
QVariantList SettingsController::links() const {
  QVariantList list;
  for (const SettingsLinkRow& row : settings_link_rows) {
    list.push_back(QVariantMap{{QStringLiteral("key"), QLatin1String(settings_rows::key_of(row.link))},
                               {QStringLiteral("title"), kit::qt_text(row.title)},
                               {QStringLiteral("symbol"), kit::qt_text(row.symbol)},
                               {QStringLiteral("enabled"), links_.is_enabled(row.link)}});
  }
  return list;
}

// A key that matches no entry does nothing, and a failure to open is logged without telling the
// caller.
void SettingsController::openLink(const QString& key) {
  for (const settings_rows::LinkKey& entry : settings_rows::link_keys) {
    if (key != QLatin1String(entry.key)) continue;
    // A disabled link is refused before the opener is asked.
    if (!links_.is_enabled(entry.link)) return;
    const auto opened = links_.open(entry.link, parts_.url_opener);
    if (!opened) settings_rows::rows_log().warn("Could not open the {} link: {}", entry.key, *opened.error().text());
    return;
  }
}

// Leaves the flag to the two methods it calls: they change it together with the sheet and emit the
// signal, so setting it here first would make close_bug_report's own test see the wrong state.
void SettingsController::set_show_bug_report(bool show) {
  if (show == show_bug_report_) return;
  if (show) {
    open_bug_report();
  } else {
    close_bug_report();
  }
}

QObject* SettingsController::bug_report_sheet() const { return bug_report_.data(); }

// Each presentation is a new sheet, its fields empty.
void SettingsController::open_bug_report() {
  // Held weakly by the dismiss callback, which does nothing once the controller is gone.
  const QPointer<SettingsController> self(this);
  std::optional<QString> email;
  if (user_email_) email = QString::fromStdString(*user_email_);
  // The device information is collected once, here, and the sheet gets the same lines whenever it
  // asks; the error entries it passes are ignored. The send callback keeps a reference to the
  // feedback service, which must outlive the sheet.
  kit::BugReportSheetSetup setup{
      .user_email = std::move(email),
      .recent_errors = std::nullopt,
      .title = QString::fromUtf8(bug_report_title),
      .subtitle = QString::fromUtf8(bug_report_subtitle),
      .send_button_label = QString::fromUtf8(bug_report_send_label),
      .success_title = QString::fromUtf8(bug_report_success_title),
      .device_information = [lines = QString::fromStdString(parts_.feedback.device_information())](
                                std::span<const models::ErrorLogEntry>) { return lines; },
      .on_send = [&feedback = parts_.feedback](
                     kit::BugReportTexts texts) { return settings_rows::send_report(feedback, std::move(texts)); },
      .on_dismiss =
          [self] {
            if (self) self->close_bug_report();
          },
  };
  // The controller is the parent, so a sheet still open goes with it. Sheet and flag are both set
  // before the signal, because a listener may read either at once.
  bug_report_ = new kit::BugReportSheetModel(std::move(setup), this);
  show_bug_report_ = true;
  emit showBugReportChanged();
}

void SettingsController::close_bug_report() {
  // A second call finds neither flag nor sheet and emits nothing, as when the view hides the sheet
  // and a dismissal follows.
  if (!show_bug_report_ && !bug_report_) return;
  show_bug_report_ = false;
  // Its own dismissal may be what closes it.
  if (bug_report_) bug_report_->deleteLater();
  // Cleared by hand because deleteLater leaves the object alive until the event loop runs; a
  // listener of the signal below would otherwise still be given the old sheet.
  bug_report_.clear();
  emit showBugReportChanged();
}

// Each call makes a new list. With no owner given it belongs to the controller and stays until
// that is destroyed, so a page opened repeatedly should pass itself.
QObject* SettingsController::newDeviceList(QObject* owner) {
  auto* list = new DeviceListController(*this, owner != nullptr ? owner : this);
  // The page it is made for holds it, not the script that asked.
  QQmlEngine::setObjectOwnership(list, QQmlEngine::CppOwnership);
  return list;
}

}  // namespace mw::views::settings
