/*
 * Runs the tray panel from the application state, a stored ping preference and a dictation switch
 * made of two functions. Changes of the tree or of the initialized flag schedule a reload of the
 * recent notes, and a newer reload cancels the one before it. The dictation value is cached here
 * and compared with the stored one when the panel is shown. Requests that concern the main window
 * or Quit leave as signals for the owner to carry out.
 */
#include "desktop/app/tray_panel.hpp"

#include <QSettings>

#include <utility>
#include <vector>

#include "desktop/app/log.hpp"
#include "desktop/app/menu_commands.hpp"
#include "desktop/app/window_registry.hpp"
#include "desktop/services/dictation/settings_store.hpp"

namespace mw::shell {
namespace {

constexpr const char* ping_enabled_key = "pingEnabled";

}  // namespace

DictationSwitch store_dictation_switch(services::DictationSettingsStore* store) {
  // Both functions exist even without a store, so the panel can call them untested; a switch
  // turned then counts as a failed save and stays put.
  if (store == nullptr) {
    return {.load = [] { return std::optional<bool>(); }, .save = [](bool) { return std::optional<bool>(); }};
  }
  // The functions keep the bare pointer, so the store must outlive the switch.
  return {
      .load = [store]() -> std::optional<bool> { return store->load().enabled; },
      .save = [store](bool enabled) -> std::optional<bool> {
        // Loaded again for each save, so that only `enabled` changes and the other settings keep
        // their stored values.
        models::DictationSettings settings = store->load();
        const bool stored = std::exchange(settings.enabled, enabled);
        if (!store->save(settings)) return std::nullopt;
        return stored;
      },
      .announces_changes = true,
  };
}

TrayPanel::TrayPanel(state::AppState& state, AppSignals& announcements, QSettings* preferences, WindowRegistry* windows,
                     DictationSwitch dictation, QObject* parent)
    : QObject(parent),
      state_(state),
      signals_(announcements),
      ping_enabled_(preferences, ping_enabled_key, true),
      windows_(windows),
      dictation_(std::move(dictation)) {
  connect(&state_, &state::AppState::isInitializedChanged, this, &TrayPanel::isInitializedChanged);
  // The tree is read before the notebook counts as open: a panel shown
  // meanwhile would keep its progress indicator until the next change.
  connect(&state_, &state::AppState::isInitializedChanged, this, &TrayPanel::schedule_recent_notes_reload);
  connect(state_.mirrors(), &QAbstractItemModel::modelReset, this, &TrayPanel::mirrorCountChanged);
  connect(state_.tree_items(), &QAbstractItemModel::modelReset, this, &TrayPanel::schedule_recent_notes_reload);
  // Settings that can't be read show as off.
  dictation_enabled_ = dictation_.load().value_or(false);
}

QString TrayPanel::status_text() const {
  return state_.is_initialized() ? QStringLiteral("Active") : QStringLiteral("Loading");
}

bool TrayPanel::ping_enabled() const { return ping_enabled_.value(); }

void TrayPanel::set_ping_enabled(bool enabled) {
  if (!ping_enabled_.set(enabled)) return;
  emit pingEnabledChanged();
  emit pingSwitched();
}

void TrayPanel::set_dictation_enabled(bool enabled) {
  if (enabled == dictation_enabled_) return;
  // Saved before the cached value changes: on failure the switch keeps its old state and nothing
  // is announced.
  const auto stored = dictation_.save(enabled);
  if (!stored) {
    shell_log().error("Could not save the dictation settings");
    return;
  }
  dictation_enabled_ = enabled;
  emit dictationEnabledChanged();
  // Announced only when the stored settings changed, as every save is.
  if (*stored != enabled && !dictation_.announces_changes) emit signals_.dictationSettingsDidChange();
}

void TrayPanel::shown() {
  // When nothing can be read, the value last known stays.
  if (const auto stored = dictation_.load(); stored && *stored != dictation_enabled_) {
    dictation_enabled_ = *stored;
    emit dictationEnabledChanged();
  }
  emit pingEnabledChanged();
  schedule_recent_notes_reload();
}

QCoro::Task<void> TrayPanel::load_recent_notes() {
  // The panel may be destroyed during the wait below; the pointer then reads null.
  QPointer<TrayPanel> self(this);
  // Taken before the wait, since a later reload puts its own handle in the member. A direct call
  // with no reload scheduled gets a fresh handle.
  const state::TaskHandle mine = recent_notes_task_.value_or(state::TaskHandle{});
  if (!state_.is_initialized()) {
    recent_notes_.assign({});
    co_return;
  }
  auto read = co_await state_.recent_notes(recent_notes_loaded);
  // A reload scheduled meanwhile read a later tree: its answer stands.
  if (!self || mine.is_cancelled()) co_return;
  std::vector<models::Note> shown;
  // A failed read leaves `shown` empty, which clears the list instead of keeping old notes.
  if (read) {
    for (auto& note : *read) {
      // With five notes read, the loop stops at the fourth, three being taken.
      if (static_cast<int>(shown.size()) == recent_notes_shown) break;
      shown.push_back(std::move(note));
    }
  }
  recent_notes_.assign(std::move(shown));
}

void TrayPanel::schedule_recent_notes_reload() {
  if (recent_notes_task_) recent_notes_task_->cancel();
  // Stored before the call, because the coroutine runs at once up to its first wait and picks up
  // its handle there.
  recent_notes_task_ = state::TaskHandle{};
  load_recent_notes();
}

// Takes `id` by value: the coroutine goes on after its caller has returned, when a reference could
// dangle.
QCoro::Task<void> TrayPanel::open_note(QString id) {
  QPointer<TrayPanel> self(this);
  co_await state_.open_note(id.toStdString());
  // A note that failed to load still brings the window forward: it shows why.
  if (self) emit mainWindowRequested();
}

void TrayPanel::openNote(const QString& id) { open_note(id); }

void TrayPanel::openMirrors() {
  if (windows_ != nullptr) windows_->open(QStringLiteral("mirrors"));
}

void TrayPanel::openMainWindow() { emit mainWindowRequested(); }

void TrayPanel::refresh() {
  if (!state_.is_initialized()) return;
  refresh_notebook(state_);
}

void TrayPanel::quit() { emit quitRequested(); }

}  // namespace mw::shell
