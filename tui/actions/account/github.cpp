// The GitHub account link: GitHub's device flow shown in its dialog, the
// token polled for between passes of the main loop (never by waiting in a
// handler), kept in the keychain and the link recorded in the settings; and
// the link removed again.

#include <unicode/uchar.h>

#include <chrono>
#include <string>
#include <string_view>

#include "core/supabase/device_flow.hpp"
#include "core/supabase/github_oauth_app.hpp"
#include "core/text/utf8.hpp"
#include "tui/actions/account/account.hpp"
#include "tui/actions/account/github.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"

namespace mw::tui {
namespace {

constexpr std::string_view kTokenAccount = "github_token";
constexpr std::string_view kEnabledKey = "github.sync.enabled";
// Where the device flow's two endpoints live, and the OAuth application's
// id when GITHUB_CLIENT_ID is unset: settings, with the environment first.
constexpr std::string_view kHostKey = "github.host";
constexpr std::string_view kClientIdKey = "github.client_id";

// GitHub asks for at least its interval between polls; after slow_down,
// the longer wait once, then the usual one again.
constexpr auto kPendingWait = std::chrono::seconds(5);
constexpr auto kSlowDownWait = std::chrono::seconds(10);

// Longer than any page address or code GitHub hands out.
constexpr std::size_t kShownLimit = 200;

// A setting's text; none when unset, empty or unreadable.
std::optional<std::string> setting(const AppServices& services, std::string_view key) {
  const auto* store = services.settings_store;
  if (store == nullptr) return std::nullopt;
  auto value = store->get(key);
  if (!value || !*value || (*value)->empty()) return std::nullopt;
  return std::move(**value);
}

std::string github_host(const AppServices& services) {
  return supabase::github_device_flow_host(services.environment, setting(services, kHostKey));
}

std::optional<std::string> github_client_id(const AppServices& services) {
  return supabase::github_client_id(services.environment, setting(services, kClientIdKey));
}

// GitHub's texts as the dialog shows them: controls, format characters
// (bidirectional overrides, zero-width ones) and ill-formed bytes become
// U+FFFD, and the text is cut at kShownLimit characters, so a reply cannot
// disguise the address the user is asked to visit.
std::string shown(std::string_view text) {
  std::string out;
  std::size_t count = 0;
  for (const utf8::CodePoint c : utf8::code_points(text)) {
    if (++count > kShownLimit) {
      out += "\u2026";
      break;
    }
    const std::int8_t type = c.well_formed() ? u_charType(c.value) : std::int8_t{U_UNASSIGNED};
    if (!c.well_formed() || type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) {
      out += "\uFFFD";
    } else {
      out += text.substr(c.offset, c.size);
    }
  }
  return out;
}

}  // namespace

GitHubLinkActions& GitHubLinkActions::of(App& app) { return app.github_link(); }

void GitHubLinkActions::load() {
  const auto* store = services_.settings_store;
  if (store == nullptr) return;
  const auto read = [store](std::string_view key) -> std::optional<std::string> {
    auto value = store->get(key);
    if (!value || !*value || (*value)->empty()) return std::nullopt;
    return **value;
  };
  if (read(kEnabledKey) != "true") return;
  state_.github_status = LinkStatus::Done;
  const auto owner = read("github.repo.owner");
  const auto name = read("github.repo.name");
  if (owner && name) state_.github_repository = *owner + "/" + *name;
  state_.github_branch = read("github.branch");
  state_.github_last_sync = read("github.last_sync");
}

void GitHubLinkActions::connect_or_disconnect() {
  if (services_.settings_store != nullptr) {
    // A failed read counts as not linked: a new link starts.
    auto enabled = services_.settings_store->get(kEnabledKey);
    if (enabled && *enabled && **enabled == "true") {
      modal_.confirm = Confirmation{"Disconnect from GitHub? Your local files will remain, but sync will stop.",
                                     Action(TuiAction(TuiActionKind::GithubDisconnectConfirmed))};
      return;
    }
  }
  const auto client_id = github_client_id(services_);
  if (!client_id) {
    Feedback::alert(modal_,
                    "GitHub auth failed: " + supabase::to_error(supabase::DeviceFlowError::start_failed(
                                                                    std::string(supabase::missing_github_client_id)))
                                                 .display());
    return;
  }
  const supabase::DeviceFlowAuth auth(account_->request_client(), *client_id, github_host(services_));
  auto started = auth.start();
  if (!started) {
    Feedback::alert(modal_, "GitHub auth failed: " + supabase::to_error(started.error()).display());
    return;
  }
  state_.github_device_code = SecretString(std::move(started->device_code));
  state_.github_auth_dialog = GitHubAuthDialog{.polling = false,
                                                .user_code = shown(started->user_code),
                                                .verification_uri = shown(started->verification_uri),
                                                .error = std::nullopt,
                                                .started_at = clock_.monotonic_now(),
                                                .expires_in = started->expires_in};
  // A poll of an earlier code never runs for this one.
  poll_due_.reset();
}

void GitHubLinkActions::start_polling() {
  if (auto& dialog = state_.github_auth_dialog) {
    dialog->polling = true;
    dialog->error.reset();
  }
  // One chain at a time: this poll replaces any that was waiting.
  poll_due_.reset();
  queue_bg_action(queues_, TuiAction(TuiActionKind::GithubPollForToken));
}

void GitHubLinkActions::poll_for_token() {
  if (!state_.github_device_code) return;
  // A dialog closed by any way ends the chain, and one that stopped polling
  // (an error shown) waits for Enter.
  if (!state_.github_auth_dialog) {
    state_.github_device_code.reset();
    poll_due_.reset();
    return;
  }
  if (!state_.github_auth_dialog->polling) return;
  const SecretString device_code = *state_.github_device_code;
  const auto client_id = github_client_id(services_);
  auto fail = [this](std::string text) {
    if (auto& dialog = state_.github_auth_dialog) {
      dialog->polling = false;
      dialog->error = std::move(text);
    }
  };
  if (!client_id) {
    fail("Error: " + supabase::to_error(supabase::DeviceFlowError::token_polling_failed(
                                            std::string(supabase::missing_github_client_id)))
                         .display());
    return;
  }
  const supabase::DeviceFlowAuth auth(account_->request_client(), *client_id, github_host(services_));
  auto polled = auth.poll_once(device_code.expose());
  if (!polled) {
    fail("Error: " + supabase::to_error(polled.error()).display());
    return;
  }
  using Kind = supabase::PollStatus::Kind;
  switch (polled->kind) {
    case Kind::Pending:
      poll_due_ = clock_.monotonic_now() + kPendingWait;
      return;
    case Kind::SlowDown:
      poll_due_ = clock_.monotonic_now() + kSlowDownWait;
      return;
    case Kind::Expired:
      fail("Authorization expired. Please try again.");
      return;
    case Kind::AccessDenied:
      fail("Access denied. Please try again.");
      return;
    case Kind::Success:
      break;
  }

  auto close = [this] {
    state_.github_auth_dialog.reset();
    state_.github_device_code.reset();
    poll_due_.reset();
  };
  if (services_.keychain == nullptr) {
    close();
    Feedback::alert(modal_, "Failed to store token: no keychain is available");
    return;
  }
  if (auto stored = services_.keychain->store_secret(kTokenAccount, polled->access_token); !stored) {
    close();
    Feedback::alert(modal_, "Failed to store token: " + stored.error().display());
    return;
  }
  store_setting_(kEnabledKey, "true");
  store_setting_("github.setup_complete", "true");
  store_setting_("github.branch", "main");
  state_.github_status = LinkStatus::Done;
  state_.github_branch = "main";
  close();
  Feedback::alert(modal_, "Connected to GitHub!");
}

void GitHubLinkActions::disconnect_confirmed() {
  store_setting_(kEnabledKey, "false");
  for (const std::string_view key :
       {"github.repo.owner", "github.repo.name", "github.branch", "github.last_sync", "github.last_error"}) {
    store_setting_(key, "");
  }
  store_setting_("github.setup_complete", "false");
  if (services_.keychain != nullptr) {
    if (auto deleted = services_.keychain->delete_secret(kTokenAccount); !deleted) {
      feedback_.log("Failed to delete GitHub token from keychain: " + deleted.error().display());
    }
  }
  state_.github_status = LinkStatus::Idle;
  state_.github_repository.reset();
  state_.github_branch.reset();
  state_.github_last_sync.reset();
  Feedback::alert(modal_, "Disconnected from GitHub");
}

void GitHubLinkActions::close_dialog() {
  state_.github_auth_dialog.reset();
  state_.github_device_code.reset();
  poll_due_.reset();
}

void GitHubLinkActions::poll() {
  if (!poll_due_ || clock_.monotonic_now() < *poll_due_) return;
  poll_due_.reset();
  if (state_.github_device_code) queue_bg_action(queues_, TuiAction(TuiActionKind::GithubPollForToken));
}

}  // namespace mw::tui
