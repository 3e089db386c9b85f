/*
 * Runs GitHub's device sign-in: it gets a code from the core, opens the verification page, polls
 * on a timer until there is an answer, stores the token and then opens the repository sheet. It
 * also reads, caches and disconnects the link itself. Each flow carries a number taken from flow_,
 * which stop_flow raises; the flow's coroutines and poll timer check theirs after every wait, so
 * an answer to an abandoned flow is dropped. Polling goes round between arm_poll and poll until
 * success, failure or a stop.
 */
#include "desktop/views/settings/sync/github_link_controller.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/platform/url_opener.hpp"
#include "core/security/secret_string.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/providers/provider_support.hpp"
#include "desktop/views/kit/https_address.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"

namespace mw::views::settings {

using state::bound;

namespace github_link {
namespace {

using Self = QPointer<GitHubLinkController>;
using Status = state::GitHubSyncStatus;

// Made on first use as a clone of the default logger, so it takes over the sinks and level that
// logger has at that moment.
spdlog::logger& github_link_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("GitHubLink");
  return *logger;
}

QString sentence_for(const bridge::CallError& error) {
  return kit::qt_text(kit::UserFriendlyError::message(state::provider_error(error)));
}

// The repository's checks speak for themselves; the core's failures get a
// sentence.
QString sentence_for(const std::variant<state::GitHubError, bridge::CallError>& failure) {
  if (const auto* github = std::get_if<state::GitHubError>(&failure)) return kit::qt_text(github->description());
  return sentence_for(std::get<bridge::CallError>(failure));
}

// The address comes from the network: only https with a host reaches the
// browser.
bool opens_as_verification_page(const std::string& address) {
  // Strict parsing rejects a malformed address, where the tolerant mode would try to repair it.
  return kit::is_https_address(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

std::chrono::seconds first_wait(std::uint64_t interval) {
  const auto longest = static_cast<std::uint64_t>(GitHubLinkController::longest_wait.count());
  // The minimum is taken while the value is still unsigned, so a huge interval cannot turn
  // negative in the cast. An interval of 0 is raised to shortest_wait on the next line.
  const std::chrono::seconds asked(static_cast<std::chrono::seconds::rep>(std::min(interval, longest)));
  return std::max(asked, GitHubLinkController::shortest_wait);
}

}  // namespace
}  // namespace github_link

GitHubLinkController::GitHubLinkController(GitHubLinkParts parts, QObject* parent) : QObject(parent), parts_(parts) {}

GitHubLinkController::~GitHubLinkController() {
  ++flow_;
  // The timers belong to a service outside this object, so those still waiting are cancelled here,
  // both the poll and the "copied" ones.
  parts_.timers.cancel(poll_timer_);
  for (const kit::TimerHandle handle : copied_timers_) parts_.timers.cancel(handle);
}

void GitHubLinkController::show_cached_status() { set_status(parts_.state.cached_github_status()); }

QCoro::Task<void> GitHubLinkController::refresh_status() {
  github_link::Self self(this);
  auto loaded = co_await bound(self, parts_.state.load_github_status());
  if (!loaded) {
    github_link::github_link_log().info("Could not read the GitHub status: {}", loaded.error().description());
    // A failed read resets the shown status but not the cached one, so show_cached_status can
    // still bring back the last status that was read.
    set_status(state::GitHubSyncStatus{});
    co_return;
  }
  // The next opening shows this at once.
  parts_.state.set_cached_github_status(*loaded);
  set_status(std::move(*loaded));
}

QString GitHubLinkController::status() const {
  return std::visit(
      [](const auto& value) -> QString {
        using Case = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Case, github_link::Status::Connected>) return QStringLiteral("connected");
        if constexpr (std::is_same_v<Case, github_link::Status::Error>) return QStringLiteral("error");
        if constexpr (std::is_same_v<Case, github_link::Status::Connecting>) return QStringLiteral("connecting");
        // Whatever alternative has no branch above reads as disconnected.
        return QStringLiteral("disconnected");
      },
      status_.value);
}

QString GitHubLinkController::repository() const {
  const auto* connected = std::get_if<github_link::Status::Connected>(&status_.value);
  if (connected == nullptr) return {};
  return QString::fromStdString(connected->repo_owner) + QLatin1Char('/') +
         QString::fromStdString(connected->repo_name);
}

QString GitHubLinkController::connected_branch() const {
  const auto* connected = std::get_if<github_link::Status::Connected>(&status_.value);
  return connected == nullptr ? QString() : QString::fromStdString(connected->branch);
}

QString GitHubLinkController::last_sync() const {
  const auto* connected = std::get_if<github_link::Status::Connected>(&status_.value);
  // Not connected and never synced both give an empty text.
  if (connected == nullptr || !connected->last_sync) return {};
  return QString::fromStdString(*connected->last_sync);
}

bool GitHubLinkController::has_last_sync() const {
  const auto* connected = std::get_if<github_link::Status::Connected>(&status_.value);
  return connected != nullptr && connected->last_sync.has_value();
}

QString GitHubLinkController::status_message() const {
  const auto* error = std::get_if<github_link::Status::Error>(&status_.value);
  return error == nullptr ? QString() : QString::fromStdString(error->message);
}

QString GitHubLinkController::flow_state() const {
  // Tested first because the code outlives the polling: a code without polling means the token is
  // stored and the repository is still to be chosen. A failed save sets auth_error_ while the code
  // is still held, and the state then stays "authorised" instead of turning to "failed".
  if (user_code_) return is_polling_ ? QStringLiteral("waiting") : QStringLiteral("authorised");
  if (is_starting_) return QStringLiteral("starting");
  if (auth_error_) return QStringLiteral("failed");
  return QStringLiteral("idle");
}

void GitHubLinkController::set_repo_owner(const QString& owner) {
  // An unchanged text emits nothing, which keeps a two-way binding from looping.
  if (repo_owner_ == owner) return;
  repo_owner_ = owner;
  emit configChanged();
}

void GitHubLinkController::set_repo_name(const QString& name) {
  if (repo_name_ == name) return;
  repo_name_ = name;
  emit configChanged();
}

void GitHubLinkController::set_branch(const QString& branch) {
  if (branch_ == branch) return;
  branch_ = branch;
  emit configChanged();
}

void GitHubLinkController::set_show_disconnect_alert(bool show) {
  if (show_disconnect_alert_ == show) return;
  show_disconnect_alert_ = show;
  emit disconnectChanged();
}

void GitHubLinkController::connectGitHub() { (void)start_device_flow(); }

void GitHubLinkController::tryAgain() {
  set_auth_error(std::nullopt);
  (void)start_device_flow();
}

void GitHubLinkController::cancelFlow() {
  // The flow is made stale before flowChanged goes out. auth_error_ is left alone, so an error
  // that was already set still shows.
  stop_flow();
  reset_flow_state();
}

void GitHubLinkController::copyUserCode() {
  if (!user_code_) return;
  QGuiApplication::clipboard()->setText(*user_code_);
  just_copied_ = true;
  emit flowChanged();
  // Each press has its own 2 s; the first to end turns the label back.
  auto slot = std::make_shared<kit::TimerHandle>();
  *slot = parts_.timers.start_once(copied_time, [self = github_link::Self(this), slot] {
    if (!self) return;
    std::erase(self->copied_timers_, *slot);
    // With presses at 0 s and 1.5 s, the first timer turns the label back at 2 s and the second
    // finds nothing to do at 3.5 s.
    if (!self->just_copied_) return;
    self->just_copied_ = false;
    emit self->flowChanged();
  });
  copied_timers_.push_back(*slot);
}

void GitHubLinkController::saveConfig() {
  // save_config sets is_saving_ before it first suspends, so a second press during a save stops
  // here.
  if (!can_save_config() || is_saving_) return;
  (void)save_config();
}

void GitHubLinkController::dismissConfig() {
  if (show_config_sheet_) {
    show_config_sheet_ = false;
    emit configChanged();
  }
  // Drops only the state of the sign-in; a token already stored is not removed here.
  stop_flow();
  reset_flow_state();
}

void GitHubLinkController::confirmDisconnect() { (void)disconnect(); }

QCoro::Task<void> GitHubLinkController::start_device_flow() {
  github_link::Self self(this);
  // A flow still running is given up: one flow polls at a time.
  stop_flow();
  // Read after stop_flow has raised it. If flow_ was 4, this flow is 5; another start makes it 6,
  // and the answer to 5 is then ignored.
  const std::uint64_t flow = flow_;
  user_code_.reset();
  is_polling_ = false;
  just_copied_ = false;
  is_starting_ = true;
  auth_error_.reset();
  emit flowChanged();

  auto started = co_await parts_.state.core().github_start_device_flow_in_worker();
  // self is tested first, since is_current may be called only while the object exists.
  if (!self || !is_current(flow)) co_return;
  is_starting_ = false;
  if (!started) {
    auth_error_ = github_link::sentence_for(started.error());
    emit flowChanged();
    co_return;
  }
  user_code_ = QString::fromStdString(started->user_code);
  device_code_ = QString::fromStdString(started->device_code);
  wait_ = github_link::first_wait(started->interval);
  // Set together with the code and before the signal, so flow_state goes from "starting" to
  // "waiting" without passing through "authorised".
  is_polling_ = true;
  emit flowChanged();

  if (github_link::opens_as_verification_page(started->verification_uri)) {
    // A browser that does not open does not end the flow: the code stays on show and polling
    // starts all the same.
    if (auto opened = parts_.url_opener.open_url(started->verification_uri); !opened) {
      github_link::github_link_log().warn("Could not open GitHub's verification page: {}", *opened.error().text());
    }
  } else {
    github_link::github_link_log().warn("GitHub's verification address is not an https address; it is not opened");
  }
  // Checked again so that a flow stopped while the page was being opened gets no timer.
  if (!self || !is_current(flow)) co_return;
  arm_poll(flow);
}

void GitHubLinkController::arm_poll(std::uint64_t flow) {
  // The timer fires once and is armed again only after an answer, so the polls of one flow do not
  // overlap and wait_ counts from the last answer.
  poll_timer_ = parts_.timers.start_once(wait_, [self = github_link::Self(this), flow] {
    if (!self || !self->is_current(flow) || !self->device_code_) return;
    // This timer is spent, so its handle is dropped and stop_flow has no old one to cancel.
    self->poll_timer_ = {};
    (void)self->poll(flow, *self->device_code_);
  });
}

QCoro::Task<void> GitHubLinkController::poll(std::uint64_t flow, QString device_code) {
  github_link::Self self(this);
  bridge::MarblewickCore& core = parts_.state.core();
  auto answer = co_await core.github_poll_once_in_worker(device_code.toStdString());
  if (!self || !is_current(flow)) co_return;
  // A failed call ends the flow; only Pending and SlowDown lead to another poll.
  if (!answer) {
    fail_flow(github_link::sentence_for(answer.error()));
    co_return;
  }
  using Poll = ffi::FfiPollStatus;
  if (std::holds_alternative<Poll::Pending>(answer->value)) {
    arm_poll(flow);
    co_return;
  }
  if (std::holds_alternative<Poll::SlowDown>(answer->value)) {
    // The longer wait holds for the rest of the flow: each SlowDown adds a step up to
    // longest_wait, and Pending does not shorten it again.
    wait_ = std::min(wait_ + slow_down_step, longest_wait);
    arm_poll(flow);
    co_return;
  }
  if (std::holds_alternative<Poll::Expired>(answer->value)) {
    fail_flow(QString::fromUtf8(expired_text));
    co_return;
  }
  // Every answer other than Success has to return before the std::get below, which throws if the
  // variant holds something else.
  if (std::holds_alternative<Poll::AccessDenied>(answer->value)) {
    fail_flow(QString::fromUtf8(denied_text));
    co_return;
  }
  // Straight into the keychain: the token never stays in this object.
  SecretString token = std::move(std::get<Poll::Success>(answer->value).token);
  auto stored = co_await core.github_store_token_in_worker(std::move(token));
  if (!self || !is_current(flow)) co_return;
  if (!stored) {
    const state::GitHubError failure{
        state::GitHubError::Kind::tokenStorageFailed, github_link::sentence_for(stored.error()).toStdString(), {}};
    fail_flow(kit::qt_text(failure.description()));
    co_return;
  }
  // user_code_ is kept on purpose: with polling off, it is what makes flow_state read "authorised"
  // while the sheet is open.
  device_code_.reset();
  is_polling_ = false;
  emit flowChanged();
  show_config_sheet_ = true;
  emit configChanged();
}

void GitHubLinkController::fail_flow(QString text) {
  stop_flow();
  // Set before reset_flow_state, whose signal announces it. That call also clears the user code,
  // without which flow_state would not reach "failed".
  auth_error_ = std::move(text);
  reset_flow_state();
}

QCoro::Task<void> GitHubLinkController::save_config() {
  github_link::Self self(this);
  is_saving_ = true;
  emit configChanged();
  // The fields are copied into strings as the call is made, so typing during the save does not
  // change what is saved.
  auto saved = co_await bound(self, parts_.state.set_github_repo_config(
                                        repo_owner_.toStdString(), repo_name_.toStdString(), branch_.toStdString()));
  is_saving_ = false;
  // On failure the sheet and the typed values stay, so the user can correct them and save again.
  if (!saved) {
    emit configChanged();
    set_auth_error(github_link::sentence_for(saved.error()));
    co_return;
  }
  show_config_sheet_ = false;
  emit configChanged();
  stop_flow();
  // Reset without a signal of its own, because reset_flow_state emits flowChanged right after.
  auth_error_.reset();
  reset_flow_state();
  // The new status comes from a fresh read, not from the typed fields.
  co_await refresh_status();
}

QCoro::Task<void> GitHubLinkController::disconnect() {
  github_link::Self self(this);
  set_show_disconnect_alert(false);
  if (disconnect_error_) {
    disconnect_error_.reset();
    emit disconnectChanged();
  }
  auto done = co_await bound(self, parts_.state.core().github_disconnect());
  if (!done) {
    // The rows stay as they were; the reason shows under them.
    disconnect_error_ = QString::fromUtf8(disconnect_failed_prefix) + github_link::sentence_for(done.error());
    emit disconnectChanged();
    co_return;
  }
  // The cache is reset along with the shown status; otherwise show_cached_status would bring the
  // dropped link back.
  parts_.state.set_cached_github_status(state::GitHubSyncStatus{});
  set_status(state::GitHubSyncStatus{});
}

void GitHubLinkController::set_status(state::GitHubSyncStatus status) {
  // A failed disconnect is explained only while the link stands. This comes before the equality
  // test, so the message goes even when the status itself has not changed.
  if (!std::holds_alternative<github_link::Status::Connected>(status.value) && disconnect_error_) {
    disconnect_error_.reset();
    emit disconnectChanged();
  }
  if (status_ == status) return;
  status_ = std::move(status);
  emit statusChanged();
}

void GitHubLinkController::set_auth_error(std::optional<QString> text) {
  if (auth_error_ == text) return;
  auth_error_ = std::move(text);
  emit flowChanged();
}

void GitHubLinkController::stop_flow() {
  // A request already with the worker is not called back; raising the number makes its answer
  // stale when it arrives. Nothing is emitted here, so callers must signal the change themselves.
  ++flow_;
  parts_.timers.cancel(poll_timer_);
  poll_timer_ = {};
  device_code_.reset();
}

void GitHubLinkController::reset_flow_state() {
  is_starting_ = false;
  user_code_.reset();
  is_polling_ = false;
  just_copied_ = false;
  // Emitted even if nothing here changed, because fail_flow and save_config change auth_error_
  // just before and rely on this signal to announce it.
  emit flowChanged();
}

}  // namespace mw::views::settings
