#pragma once

// Agent pings in the terminal UI: the switch and the test ping, the local
// ping files (`LocalPingAdapter`) with the main loop's poll that keeps the
// lists and the ping dialogs in step with them, the answer dialog, the
// notifications dialog with its Pending and Queue tabs, and dismissal. The
// agent side writes the same files at any time, so every id acted on may
// be gone already. Used by the main loop's thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/clock.hpp"
#include "ping/error.hpp"
#include "tui/app/services.hpp"
#include "tui/context/key_input.hpp"
#include "tui/ping/local_ping_adapter.hpp"

namespace mw::ping {
struct AuthToken;
struct AgentNotification;
class TokenStore;
class SupabaseClient;
}  // namespace mw::ping

namespace mw::tui {

class AccountActions;
class App;
class Context;
struct AppServices;
struct AuthState;
struct ModalState;
struct PingState;

class PingActions {
 public:
  // A key handled as if typed now, through the App's key routing.
  using TypeKey = std::function<void(const KeyInput& key)>;

  // Over its own part of the Context and the alert, the signed-in user read
  // from `auth`; the paths, keychain and settings of `services`; the
  // settings pushed with `push_settings`, the sign-in dialog and the ping
  // credentials through the account. The ping folder under the paths' home
  // is made when missing; when that fails (no home directory, the folder
  // not made), nothing is said and the terminal UI runs without local pings.
  PingActions(PingState& state, ModalState& modal, const AuthState& auth, const AppServices& services,
              const platform::Clock& clock, Feedback& feedback, PushSettings push_settings, TypeKey type_key,
              Peer<AccountActions> account);
  // The App's own, for the handler table.
  [[nodiscard]] static PingActions& of(App& app);

  // The local ping files; null without them.
  [[nodiscard]] const LocalPingAdapter* adapter() const noexcept { return adapter_ ? &*adapter_ : nullptr; }
  // From now on as without the ping folder.
  void run_without_local_pings() noexcept { adapter_.reset(); }

  // At most once a second: the ping files read again, expired pings
  // answered, the lists and the ping dialogs of `context` kept in step with
  // the files; a failure to read them said, and logged once while it lasts.
  void poll(Context& context);

  // ---- the switch and the test ping ----

  // Pings on or off, the setting saved (and pushed with settings sync);
  // off empties both lists and closes both ping dialogs.
  void toggle_enabled();
  // One notification sent through the cloud with the stored sign-in; the
  // outcome in the alert, the sign-in dialog when the session is unusable.
  void send_test();
  // What the user reads for a failed test ping.
  [[nodiscard]] static std::string test_error_message(const ping::PingError& error);
  // Whether an error text speaks of a refused or expired session.
  [[nodiscard]] static bool message_indicates_auth_failure(std::string_view message);

  // ---- answers and the notifications dialog, on the local ping files ----

  void open_response_dialog();
  void send_response();
  void open_notifications_dialog();
  void next_tab();
  void select(bool forward);
  void start_queue_input();
  void cancel_queue_input();
  void submit_queue(std::string_view text);
  void delete_selected();
  // The pending ping `id` dismissed, or with `queued` the queued response
  // `id` removed; a row no longer listed is left alone.
  void delete_row(const std::string& id, bool queued);
  // A character that asked for it (`key`) is the answer's first one,
  // typed into the answer dialog once it opens.
  void respond_to_selected(const std::optional<KeyInput>& key);
  // Answers the ping being shown (else the first pending one) "[dismissed]"
  // and closes the answer dialog.
  void dismiss_current();

 private:
  // The stored ping token of the signed-in account; none when the user was
  // told why not (credentials cleared where they cannot serve).
  [[nodiscard]] std::optional<ping::AuthToken> load_test_token(ping::TokenStore& tokens);
  [[nodiscard]] ping::PingResult<ping::AgentNotification> send_test_notification(ping::SupabaseClient& client);

  PingState& state_;
  ModalState& modal_;
  const AuthState& auth_;
  const AppServices& services_;
  const platform::Clock& clock_;
  Feedback& feedback_;
  PushSettings push_settings_;
  TypeKey type_key_;
  Peer<AccountActions> account_;
  std::optional<LocalPingAdapter> adapter_;
  std::optional<platform::Clock::Instant> last_poll_;
  // The last poll's failure to read the pings, logged once.
  std::optional<std::string> last_read_failure_;
};

}  // namespace mw::tui
