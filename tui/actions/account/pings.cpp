// The agent ping switch and the test ping: the setting saved and pushed,
// one notification sent through the ping library's cloud client with the
// sign-in it finds, and its failures in words the user can act on.

#include <array>
#include <memory>
#include <string>

#include "ping/supabase_client.hpp"
#include "ping/token_store.hpp"
#include "tui/actions/account/account.hpp"
#include "tui/actions/account/pings.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"

namespace mw::tui {
namespace {

using ping::PingErrorKind;

// The alert of load_test_token for a token that cannot be used; the wording below belongs to
// test_error_message, for an expiry told by the error's kind or by its text.
constexpr std::string_view kSignInAgain = "Session expired. Sign in again to use Ping.";
constexpr std::string_view kExpiredSession = "Ping session expired. Sign in again.";

// The App's keychain lent to the ping library's token store for one
// handler; the store's owner keeps it alive for longer.
class BorrowedKeychain final : public platform::Keychain {
 public:
  // Keeps a reference only, so destroying the wrapper leaves the App's keychain as it is.
  explicit BorrowedKeychain(platform::Keychain& inner) : inner_(inner) {}
  Result<std::optional<SecretString>> get(std::string_view service, std::string_view account) override {
    return inner_.get(service, account);
  }
  Result<void> set(std::string_view service, std::string_view account, const SecretString& secret) override {
    return inner_.set(service, account, secret);
  }
  Result<void> remove(std::string_view service, std::string_view account) override {
    return inner_.remove(service, account);
  }

 private:
  platform::Keychain& inner_;
};

// Null when the services have no keychain store or the store has no keychain to give. The caller
// owns the wrapper alone and must drop it before the keychain behind it goes.
std::unique_ptr<platform::Keychain> borrowed(const AppServices& services) {
  platform::Keychain* keychain = services.keychain != nullptr ? services.keychain->keychain() : nullptr;
  if (keychain == nullptr) return nullptr;
  return std::make_unique<BorrowedKeychain>(*keychain);
}

// The kinds that condemn the token itself, not the network or the service. Both load_test_token
// and is_auth_failure ask here, so a kind added to the list leads to the sign-in dialog from
// either place.
bool token_unusable(PingErrorKind kind) {
  return kind == PingErrorKind::NotAuthenticated || kind == PingErrorKind::InvalidToken ||
         kind == PingErrorKind::SessionExpired;
}

// Whether a failed send means the session must be made anew.
bool is_auth_failure(const ping::PingError& error) {
  if (token_unusable(error.kind())) return true;
  // These are the two kinds whose text test_error_message also searches; keep both places in step,
  // so that the "expired" alert and the sign-in dialog come together. A Supabase error reading
  // "JWT malformed" counts through the marker "jwt", while an Http error is not searched at all.
  const bool with_message = error.kind() == PingErrorKind::Supabase || error.kind() == PingErrorKind::InvalidRequest;
  return with_message && PingActions::message_indicates_auth_failure(error.detail());
}

}  // namespace

PingActions::PingActions(PingState& state, ModalState& modal, const AuthState& auth, const AppServices& services,
                         const platform::Clock& clock, Feedback& feedback, PushSettings push_settings,
                         TypeKey type_key, Peer<AccountActions> account)
    : state_(state),
      modal_(modal),
      auth_(auth),
      services_(services),
      clock_(clock),
      feedback_(feedback),
      push_settings_(std::move(push_settings)),
      type_key_(std::move(type_key)),
      account_(std::move(account)) {
  // Nothing is said when the folder cannot be had.
  if (auto adapter = LocalPingAdapter::create(services.paths, clock)) adapter_.emplace(std::move(*adapter));
}

PingActions& PingActions::of(App& app) { return app.pings(); }

void PingActions::poll(Context& context) {
  // Compared after the call to learn whether the files were read. A pass that read nothing must
  // not touch last_read_failure_, or a lasting failure would be forgotten in between and logged
  // again.
  const auto read_before = last_poll_;
  auto failure = poll_local_pings(context, adapter(), last_poll_, clock_);
  if (last_poll_ == read_before) return;  // nothing read this pass
  // Once per failure, not once a second while it lasts.
  if (failure && failure != last_read_failure_) feedback_.log(*failure);
  // A good read stores none here, so a failure that returns after a recovery is logged anew: the
  // results A, A, none, A give two log lines.
  last_read_failure_ = std::move(failure);
}

void PingActions::toggle_enabled() {
  state_.ping_enabled = !state_.ping_enabled;
  if (!state_.ping_enabled) {
    // Only what is shown goes; the files keep what the agents wrote.
    state_.pending_pings.clear();
    state_.queued_responses.clear();
    state_.ping_response_dialog.reset();
    state_.ping_notifications_dialog.reset();
  }
  // A failed save is only logged. The switch stays flipped in state_, and the push and the alert
  // below still follow with the new value.
  if (services_.settings_store != nullptr) {
    if (auto saved = services_.settings_store->update("ping_enabled", state_.ping_enabled ? "true" : "false");
        !saved) {
      feedback_.log("Ping: Failed to save preference: " + saved.error().display());
    }
  }
  push_settings_();
  Feedback::alert(modal_, std::string("Ping notifications ") + (state_.ping_enabled ? "enabled" : "disabled"));
}

// Goes through user, token, client and sending in that order; the step that fails shows its own
// alert and ends the handler.
void PingActions::send_test() {
  if (!auth_.user) {
    Feedback::alert(modal_, "Sign in to use Ping");
    account_->show_login_dialog();
    return;
  }
  // Declared before the client, which is created with it: locals are destroyed in reverse order,
  // so the store outlives the client.
  ping::TokenStore tokens(borrowed(services_), services_.paths, clock_);
  auto token = load_test_token(tokens);
  if (!token) return;
  // A fresh client each time: nothing of it outlives this handler.
  auto client = ping::SupabaseClient::create(std::move(*token), tokens, clock_);
  if (!client) {
    Feedback::alert(modal_, "Ping service unavailable: " + test_error_message(client.error()));
    return;
  }
  auto sent = send_test_notification(*client);
  if (sent) {
    Feedback::alert(modal_, "Test ping sent (id: " + sent->id + ")");
    return;
  }
  Feedback::alert(modal_, test_error_message(sent.error()));
  // Only a refused session discards the credentials. After a network failure or a rate limit they
  // stay, so a retry can use them.
  if (is_auth_failure(sent.error())) {
    account_->clear_ping_credentials_best_effort("auth failure");
    account_->show_login_dialog();
  }
}

// Needs auth_.user to be set, as send_test has checked: it is dereferenced below without another
// test.
std::optional<ping::AuthToken> PingActions::load_test_token(ping::TokenStore& tokens) {
  auto token = tokens.load_token();
  if (!token) {
    const PingErrorKind kind = token.error().kind();
    if (token_unusable(kind)) {
      // Of the unusable kinds, InvalidToken and SessionExpired clear the stored credentials first;
      // NotAuthenticated goes straight to the alert and the dialog. Failures of other kinds keep
      // the credentials and open no dialog.
      if (kind != PingErrorKind::NotAuthenticated)
        account_->clear_ping_credentials_best_effort("auth failure");
      Feedback::alert(modal_, std::string(kSignInAgain));
      account_->show_login_dialog();
    } else {
      Feedback::alert(modal_, "Ping authentication unavailable: " + test_error_message(token.error()));
    }
    return std::nullopt;
  }
  // Ids are compared byte for byte: one differing only in case belongs to
  // another account as far as this check can tell.
  if (token->user_id != auth_.user->id) {
    account_->clear_ping_credentials_best_effort("account mismatch");
    Feedback::alert(modal_, "Ping credentials are out of sync with this account. Sign in again.");
    account_->show_login_dialog();
    return std::nullopt;
  }
  return std::move(*token);
}

// The error is passed on whole, not as text, because send_test still needs its kind and detail to
// decide about a new sign-in.
ping::PingResult<ping::AgentNotification> PingActions::send_test_notification(ping::SupabaseClient& client) {
  auto created = client.create_notification("Test ping from Marblewick TUI",
                                            std::vector<std::string>{"Received", "Later"});
  if (!created) return std::unexpected(std::move(created.error()));
  return std::move(created->notification);
}

std::string PingActions::test_error_message(const ping::PingError& error) {
  switch (error.kind()) {
    case PingErrorKind::NotAuthenticated:
    case PingErrorKind::SessionExpired:
      return std::string(kExpiredSession);
    case PingErrorKind::InvalidToken:
      return "Ping authentication is invalid. Sign in again.";
    case PingErrorKind::Supabase:
      // The detail only picks the wording and is not itself shown: "token expired" gives the
      // expired-session text, "timeout" the advice to retry. A rejected request, further down,
      // does show its detail.
      return message_indicates_auth_failure(error.detail()) ? std::string(kExpiredSession)
                                                                 : "Ping request failed. Please retry in a moment.";
    case PingErrorKind::ServiceUnavailable:
      return "Ping service is temporarily unavailable. Try again later.";
    case PingErrorKind::RateLimited:
      return "Ping test rate limit reached. Try again in a bit.";
    case PingErrorKind::Http:
      return "Network error while sending Ping test. Check connection and retry.";
    case PingErrorKind::InvalidRequest:
      return message_indicates_auth_failure(error.detail()) ? std::string(kExpiredSession)
                                                                 : "Ping request was rejected: " + error.detail();
    case PingErrorKind::Config:
      return "Ping configuration is missing in this build.";
    // Takes the kinds not named above, so a new kind still gets a message, from the error's own
    // text.
    default:
      return "Ping test failed: " + error.display();
  }
}

bool PingActions::message_indicates_auth_failure(std::string_view message) {
  // The size must equal the number of markers. A larger one would leave an empty marker at the
  // end, and since an empty string is found in every text, every error would pass for an auth
  // failure.
  static constexpr std::array<std::string_view, 12> markers = {
      "401",           "403",           "unauthorized",          "forbidden",
      "not authenticated", "session expired", "token expired",     "invalid token",
      "invalid refresh token", "invalid_grant", "jwt",             "does not match authenticated user"};
  std::string lowered(message);
  for (char& c : lowered) {
    // Only ASCII letters are lowered, whatever the locale. The markers must therefore be written
    // in lower case, or they could not match: "Invalid Token" becomes "invalid token" and is
    // found.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view marker : markers) {
    if (lowered.find(marker) != std::string::npos) return true;
  }
  return false;
}

}  // namespace mw::tui
