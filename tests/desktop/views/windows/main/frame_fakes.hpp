#pragma once

// Stand-ins for what the main window's frame talks to: the application
// state and the signed-in account, both writing what was asked of them into
// one shared call list, so a test reads the order across the two and the
// core's stand-in.

#include <QAction>
#include <QCoreApplication>
#include <QObject>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <vector>

#include "desktop/views/windows/main/account_sessions.hpp"
#include "desktop/views/windows/main/content_view_model.hpp"

namespace mw::views::main_window::frame_test {

using CallList = std::vector<std::string>;

template <class T>
QCoro::Task<T> frame_ready(T value) {
  co_return value;
}

// Suspends an awaiting step until `open`: stands for a slow notebook. An
// action's `triggered` is a plain signal to await; QObject's own carry a
// private tag that Qt hands awaiting functors as a null reference.
struct FrameGate {
  QAction signal_source;
  bool armed = false;
  void open() { signal_source.trigger(); }
};

class FrameFakeState final : public ContentViewState {
 public:
  explicit FrameFakeState(CallList& calls) : calls_(calls) {}

  // ---- how it answers ----
  // Set: initialize() ends in this lock message.
  std::optional<std::string> lock_on_initialize;
  bool tags_fail = false;
  bool sign_out_fails = false;
  // Armed: initialize() waits for it.
  FrameGate* initialize_gate = nullptr;
  std::optional<bool> stored_show_file_name;

  // ---- what it was asked ----
  bool supabase_connected = false;
  std::vector<bool> saved_display_modes;

  QCoro::Task<void> initialize() override { return initializing(this); }
  QCoro::Task<void> preload_settings_cache() override {
    calls_.emplace_back("preload");
    return frame_ready_void();
  }
  QCoro::Task<bool> load_tags() override {
    calls_.emplace_back("load_tags");
    return frame_ready(!tags_fail);
  }
  [[nodiscard]] bool is_initialized() const override { return initialized_; }
  [[nodiscard]] bool is_loading() const override { return false; }
  [[nodiscard]] std::optional<std::string> database_locked_message() const override { return locked_; }
  void clear_database_locked_message() override {
    calls_.emplace_back("clear_lock");
    set_locked(std::nullopt);
  }
  void set_is_supabase_connected(bool connected) override {
    calls_.emplace_back(connected ? "connected" : "disconnected");
    supabase_connected = connected;
  }
  [[nodiscard]] std::optional<bool> show_file_name() const override { return stored_show_file_name; }
  void store_show_file_name(bool show) override { stored_show_file_name = show; }
  QCoro::Task<void> save_note_display_mode(bool show_file_name) override {
    saved_display_modes.push_back(show_file_name);
    return frame_ready_void();
  }
  QCoro::Task<bool> reset_after_sign_out() override {
    calls_.emplace_back("sign_out");
    return frame_ready(!sign_out_fails);
  }

  // The state changing "showFileName" itself, as a synced mode does.
  void apply_synced_show_file_name(bool show) {
    stored_show_file_name = show;
    emit showFileNameChanged();
  }

 private:
  static QCoro::Task<void> frame_ready_void() { co_return; }
  static QCoro::Task<void> initializing(FrameFakeState* self) {
    self->calls_.emplace_back("initialize");
    if (self->initialize_gate != nullptr && self->initialize_gate->armed) {
      self->initialize_gate->armed = false;
      co_await qCoro(&self->initialize_gate->signal_source, &QAction::triggered);
    }
    if (self->lock_on_initialize) {
      self->set_locked(self->lock_on_initialize);
      co_return;
    }
    if (!self->initialized_) {
      self->initialized_ = true;
      emit self->initializedChanged();
    }
  }
  void set_locked(std::optional<std::string> message) {
    if (message == locked_) return;
    locked_ = std::move(message);
    emit databaseLockedMessageChanged();
  }

  CallList& calls_;
  bool initialized_ = false;
  std::optional<std::string> locked_;
};

class FrameFakeSessions final : public AccountSessions {
 public:
  explicit FrameFakeSessions(CallList& calls) : calls_(calls) {}

  std::optional<CloudSession> session;
  std::optional<std::string> url = std::string("https://cloud.example.test");
  std::optional<SecretString> key = SecretString("anon-key");

  QCoro::Task<std::optional<CloudSession>> current_session() override {
    calls_.emplace_back("session");
    return frame_ready(session);
  }
  [[nodiscard]] std::optional<std::string> project_url() const override { return url; }
  [[nodiscard]] std::optional<SecretString> anon_key() const override { return key; }

  void refresh() { emit sessionRefreshed(); }
  void expire() { emit sessionExpired(); }

 private:
  CallList& calls_;
};

// Lets queued work that resumed meanwhile run.
inline void frame_settle() { QCoreApplication::processEvents(); }

}  // namespace mw::views::main_window::frame_test
