// The desktop application's GitHub link: GitHub's device flow, the access
// token in the keychain item the terminal UI keeps its own in (so one login
// serves both), and the link's settings as the notebook's "github." rows of
// Meta. The terminal UI records its link in its own settings store: the two
// front ends keep separate links and share only the token.
//
// Kept as they were: github.last_sync is written with the offset "+00:00",
// never "Z" (whole seconds, a fraction only when it is not zero, in 3, 6 or
// 9 digits); and the two device-flow calls block their caller for up to
// the HTTP time-out, so the application keeps them off its UI thread.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/daemon/keychain_token_storage.hpp"
#include "core/data/timestamp.hpp"
#include "core/ffi/bodies.hpp"
#include "core/ffi/helpers.hpp"
#include "core/ffi/outcome.hpp"
#include "core/local/local_notebook.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/environment.hpp"
#include "core/supabase/device_flow.hpp"
#include "core/supabase/github_oauth_app.hpp"

namespace mw::ffi::bodies {
namespace {

constexpr std::string_view github_token_account = "github_token";

constexpr std::string_view github_meta_prefix = "github.";
constexpr std::string_view github_owner_key = "github.repo.owner";
constexpr std::string_view github_name_key = "github.repo.name";
constexpr std::string_view github_branch_key = "github.branch";
constexpr std::string_view github_sync_enabled_key = "github.sync.enabled";
constexpr std::string_view github_setup_complete_key = "github.setup_complete";
constexpr std::string_view github_last_sync_key = "github.last_sync";
constexpr std::string_view github_last_error_key = "github.last_error";

constexpr std::string_view github_default_branch = "main";

FfiError github_device_flow_failure(const supabase::DeviceFlowError& error) {
  return {FfiErrorKind::NetworkError, supabase::to_error(error).display()};
}

// Runs `step` on the device flow of this process's GitHub: the environment
// decides, the core object keeping no setting of its own.
template <class Step>
auto with_github_device_flow(Step step) -> decltype(step(std::declval<const supabase::DeviceFlowAuth&>())) {
  const auto client_id = supabase::github_client_id(platform::process_environment, std::nullopt);
  if (!client_id) {
    return std::unexpected(FfiError{FfiErrorKind::NetworkError,
                                    Error::auth_failed(std::string(supabase::missing_github_client_id)).display()});
  }
  net::CurlHttpClient http;
  const supabase::DeviceFlowAuth auth(http, *client_id,
                                      supabase::github_device_flow_host(platform::process_environment, std::nullopt));
  return step(auth);
}

std::expected<daemon::KeychainTokenStorage, FfiError> open_github_keychain(const MarblewickCore& core) {
  auto opened = daemon::KeychainTokenStorage::open(core.paths());
  if (!opened) {
    return std::unexpected(FfiError{FfiErrorKind::DatabaseError, "Keychain error: " + opened.error().display()});
  }
  return std::move(*opened);
}

// A failed item operation: naming the item is the keychain's own failure,
// the rest are the step's.
FfiError github_keychain_failure(std::string_view step, const daemon::KeychainError& error) {
  const bool naming = error.kind() == daemon::KeychainError::Kind::Entry;
  return {FfiErrorKind::DatabaseError, std::string(naming ? "Keychain error: " : step) + error.display()};
}

// The rows' answer: an error recorded wins, then a complete configuration
// with sync switched on; anything else is a link still being made.
FfiGitHubSyncStatus github_status_of(const std::vector<local::MetaEntry>& rows) {
  std::map<std::string_view, std::string_view> values;
  for (const local::MetaEntry& row : rows) values.emplace(row.key, row.value);
  const auto value = [&values](std::string_view key) -> std::optional<std::string> {
    const auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return std::string(it->second);
  };
  if (auto error = value(github_last_error_key); error && !error->empty()) {
    return {FfiGitHubSyncStatus::Error{.message = std::move(*error)}};
  }
  auto owner = value(github_owner_key);
  auto name = value(github_name_key);
  if (value(github_sync_enabled_key) == "true" && owner && name) {
    return {FfiGitHubSyncStatus::Connected{
        .repo_owner = std::move(*owner),
        .repo_name = std::move(*name),
        .branch = value(github_branch_key).value_or(std::string(github_default_branch)),
        .last_sync = value(github_last_sync_key),
    }};
  }
  return {FfiGitHubSyncStatus::Connecting{}};
}

// Writes the rows in order, stopping at the first failure (the rows before
// it stay written).
Result<void> set_github_meta(local::LocalBackend& notebook,
                             std::initializer_list<std::pair<std::string_view, std::string_view>> rows) {
  for (const auto& [key, value] : rows) {
    if (auto written = local::set_meta_value(notebook, key, value); !written) return written;
  }
  return {};
}

// A row left behind is no failure of the call that removes it.
void remove_github_meta(local::LocalBackend& notebook, std::initializer_list<std::string_view> keys) {
  for (const std::string_view key : keys) (void)local::remove_meta_value(notebook, key);
}

}  // namespace

std::expected<FfiDeviceFlowResponse, FfiError> github_start_device_flow(MarblewickCore&) {
  return with_github_device_flow(
      [](const supabase::DeviceFlowAuth& auth) -> std::expected<FfiDeviceFlowResponse, FfiError> {
        auto started = auth.start();
        if (!started) return std::unexpected(github_device_flow_failure(started.error()));
        return FfiDeviceFlowResponse{
            .device_code = std::move(started->device_code),
            .user_code = std::move(started->user_code),
            .verification_uri = std::move(started->verification_uri),
            .expires_in = started->expires_in,
            .interval = started->interval,
        };
      });
}

std::expected<FfiPollStatus, FfiError> github_poll_once(MarblewickCore&, std::string device_code) {
  return with_github_device_flow(
      [&device_code](const supabase::DeviceFlowAuth& auth) -> std::expected<FfiPollStatus, FfiError> {
        auto polled = auth.poll_once(device_code);
        if (!polled) return std::unexpected(github_device_flow_failure(polled.error()));
        using Kind = supabase::PollStatus::Kind;
        switch (polled->kind) {
          case Kind::Pending:
            return FfiPollStatus{FfiPollStatus::Pending{}};
          case Kind::SlowDown:
            return FfiPollStatus{FfiPollStatus::SlowDown{}};
          case Kind::Expired:
            return FfiPollStatus{FfiPollStatus::Expired{}};
          case Kind::AccessDenied:
            return FfiPollStatus{FfiPollStatus::AccessDenied{}};
          case Kind::Success:
            break;
        }
        // The token leaves the core here, as the application asked for it.
        return FfiPollStatus{FfiPollStatus::Success{.token = polled->access_token}};
      });
}

std::expected<void, FfiError> github_store_token(MarblewickCore& core, SecretBytes token) {
  const SecretString secret(std::string(reinterpret_cast<const char*>(token.data()), token.size()));
  auto storage = open_github_keychain(core);
  if (!storage) return std::unexpected(std::move(storage.error()));
  if (auto stored = storage->store_secret(github_token_account, secret); !stored) {
    return std::unexpected(github_keychain_failure("Failed to store token: ", stored.error()));
  }
  return {};
}

std::expected<std::optional<std::string>, FfiError> github_get_token(MarblewickCore& core) {
  auto storage = open_github_keychain(core);
  if (!storage) return std::unexpected(std::move(storage.error()));
  auto found = storage->get_secret(github_token_account);
  if (!found) return std::unexpected(github_keychain_failure("Failed to retrieve token: ", found.error()));
  if (!*found) return std::optional<std::string>();
  return std::optional<std::string>(std::string((*found)->expose()));
}

std::shared_ptr<CoreFuture> github_get_status(const std::shared_ptr<MarblewickCore>& core) {
  return CoreFuture::make(worker_pool(), [core]() -> CallOutcome {
    auto storage = open_github_keychain(*core);
    if (!storage) return CallOutcome::failed(storage.error());
    // No token, or none that can be read, is no link, notebook or not.
    if (auto token = storage->get_secret(github_token_account); !token || !*token) {
      return outcome_of<FfiGitHubSyncStatus>(FfiGitHubSyncStatus{FfiGitHubSyncStatus::Disconnected{}});
    }
    return outcome_when_done(core->notebook_call([](local::LocalBackend& notebook) -> CallOutcome {
      auto rows = local::fetch_meta_entries_with_prefix(notebook, github_meta_prefix);
      if (!rows) {
        const bool unreadable = rows.error().kind() == ErrorKind::RowConversion;
        return CallOutcome::failed(
            {FfiErrorKind::DatabaseError,
             (unreadable ? "Failed to parse meta rows: " : "Failed to query meta: ") + rows.error().display()});
      }
      return outcome_of<FfiGitHubSyncStatus>(github_status_of(*rows));
    }));
  });
}

std::shared_ptr<CoreFuture> github_set_repo_config(const std::shared_ptr<MarblewickCore>& core, std::string repo_owner,
                                                   std::string repo_name, std::string branch) {
  if (branch.empty()) branch = github_default_branch;
  return core->notebook_call([repo_owner = std::move(repo_owner), repo_name = std::move(repo_name),
                              branch = std::move(branch)](local::LocalBackend& notebook) -> CallOutcome {
    auto written = set_github_meta(notebook, {{github_owner_key, repo_owner},
                                              {github_name_key, repo_name},
                                              {github_branch_key, branch},
                                              {github_sync_enabled_key, "true"},
                                              {github_setup_complete_key, "true"}});
    if (!written) return outcome_of_result(std::move(written));
    remove_github_meta(notebook, {github_last_error_key});
    return CallOutcome{};
  });
}

std::shared_ptr<CoreFuture> github_disconnect(const std::shared_ptr<MarblewickCore>& core) {
  return CoreFuture::make(worker_pool(), [core]() -> CallOutcome {
    // The token goes first, so that the link is gone from the keychain even
    // when no notebook is open to record it.
    auto storage = open_github_keychain(*core);
    if (!storage) return CallOutcome::failed(storage.error());
    if (auto deleted = storage->delete_secret(github_token_account); !deleted) {
      return CallOutcome::failed(github_keychain_failure("Failed to delete token: ", deleted.error()));
    }
    return outcome_when_done(core->notebook_call([](local::LocalBackend& notebook) -> CallOutcome {
      if (auto written = set_github_meta(notebook, {{github_sync_enabled_key, "false"}}); !written) {
        return outcome_of_result(std::move(written));
      }
      remove_github_meta(notebook, {github_owner_key, github_name_key, github_branch_key, github_last_sync_key,
                                    github_last_error_key, github_setup_complete_key});
      return CallOutcome{};
    }));
  });
}

std::shared_ptr<CoreFuture> github_set_error(const std::shared_ptr<MarblewickCore>& core, std::string error_message) {
  return core->notebook_call([error_message = std::move(error_message)](local::LocalBackend& notebook) -> CallOutcome {
    if (error_message.empty()) {
      remove_github_meta(notebook, {github_last_error_key});
      return CallOutcome{};
    }
    return outcome_of_result(set_github_meta(notebook, {{github_last_error_key, error_message}}));
  });
}

std::shared_ptr<CoreFuture> github_update_last_sync(const std::shared_ptr<MarblewickCore>& core) {
  return core->notebook_call([](local::LocalBackend& notebook) -> CallOutcome {
    const std::string now = format_timestamp_offset(platform::machine_clock().wall_now());
    if (auto written = set_github_meta(notebook, {{github_last_sync_key, now}}); !written) {
      return outcome_of_result(std::move(written));
    }
    remove_github_meta(notebook, {github_last_error_key});
    return CallOutcome{};
  });
}

}  // namespace mw::ffi::bodies
