#pragma once

// An encryption provider for the views' tests: a vault in memory that a
// test scripts. Each operation succeeds and changes the vault as the real
// one does (set-up and import leave it configured and unlocked, unlock opens
// it, lock closes it, reset forgets it), or fails with the error the test
// set for it, until `succeed` takes that back. Every call is recorded with
// its arguments. While `hold` is on, calls wait until `release` (all) or
// `releaseHeld` (one); with a delay, each waits that long on a worker
// thread first, as the vault's Argon2 derivation does. A held call still
// waiting when the provider goes fails. The same object serves QML tests
// through its invokables.

#include <QObject>
#include <QString>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "desktop/state/providers/service_providers.hpp"
#include "desktop/work/work_pool.hpp"
#include "tests/desktop/views/test_ended.hpp"

namespace mw::test {

class FakeEncryptionProvider final : public QObject, public state::EncryptionDataProvider {
  Q_OBJECT
  Q_PROPERTY(bool configured MEMBER configured NOTIFY vaultChanged)
  Q_PROPERTY(bool unlocked MEMBER unlocked NOTIFY vaultChanged)
  Q_PROPERTY(bool statusFails MEMBER status_fails NOTIFY vaultChanged)
  Q_PROPERTY(bool hold MEMBER hold NOTIFY vaultChanged)
  Q_PROPERTY(int delayMs READ delay_ms WRITE set_delay_ms NOTIFY vaultChanged)
  Q_PROPERTY(QString exportedKey READ exported_key_text WRITE set_exported_key_text NOTIFY vaultChanged)
  Q_PROPERTY(int statusReads MEMBER status_reads NOTIFY called)
  Q_PROPERTY(int held READ held_count NOTIFY called)

 public:
  struct Call {
    std::string operation;  // "setup", "unlock", "lock", "export", "import", "reset"
    std::vector<std::string> arguments;
  };

  using QObject::QObject;
  // A held call the test left waiting, or let go of without a turn of the
  // event loop since, fails now, so that its caller runs to its end as it
  // would with an answer that came after it was gone.
  ~FakeEncryptionProvider() override {
    ending_ = true;
    while (!held_.empty() || !opening_.empty()) {
      std::vector<std::shared_ptr<Gate>> waiting = std::exchange(held_, {});
      for (auto& gate : std::exchange(opening_, {})) waiting.push_back(std::move(gate));
      for (const auto& gate : waiting) {
        gate->open = true;
        if (gate->waiter) std::exchange(gate->waiter, {}).resume();
      }
    }
  }

  // The vault.
  bool configured = false;
  bool unlocked = false;
  // The status reads answer false, as the application state's do when the
  // vault cannot be asked.
  bool status_fails = false;
  bool hold = false;
  std::chrono::milliseconds delay{0};
  std::string exported_key = "mw-recovery-AAAA-BBBB-CCCC-DDDD";
  int status_reads = 0;
  // Held calls that went on once let go.
  int resumed = 0;
  std::vector<Call> calls;
  // By operation; a failing call changes nothing, so a lock that fails
  // leaves the vault open.
  std::map<std::string, models::MarblewickError> failures;

  void fail(const std::string& operation, models::MarblewickError error) { failures[operation] = std::move(error); }
  [[nodiscard]] int count(const std::string& operation) const {
    int n = 0;
    for (const Call& call : calls) n += call.operation == operation ? 1 : 0;
    return n;
  }
  [[nodiscard]] const Call* last(const std::string& operation) const {
    for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
      if (call->operation == operation) return &*call;
    }
    return nullptr;
  }

  [[nodiscard]] int delay_ms() const { return static_cast<int>(delay.count()); }
  void set_delay_ms(int ms) { delay = std::chrono::milliseconds(ms); }
  [[nodiscard]] QString exported_key_text() const { return QString::fromStdString(exported_key); }
  void set_exported_key_text(const QString& key) { exported_key = key.toStdString(); }
  [[nodiscard]] int held_count() const { return static_cast<int>(held_.size()); }

  Q_INVOKABLE void setVault(bool is_configured, bool is_unlocked) {
    configured = is_configured;
    unlocked = is_unlocked;
    emit vaultChanged();
  }
  // `kind` is a case name of MarblewickError ("encryption", "internal"...).
  Q_INVOKABLE void failWith(const QString& operation, const QString& kind, const QString& payload) {
    fail(operation.toStdString(), {kind_named(kind.toStdString()), payload.toStdString()});
  }
  Q_INVOKABLE void succeed(const QString& operation) { failures.erase(operation.toStdString()); }
  // Every held call goes on.
  Q_INVOKABLE void release() {
    for (auto& gate : std::exchange(held_, {})) open(std::move(gate));
  }
  // The held call at `position`, the oldest being 0, goes on; the others
  // keep waiting.
  Q_INVOKABLE void releaseHeld(int position) {
    if (position < 0 || static_cast<std::size_t>(position) >= held_.size()) return;
    std::shared_ptr<Gate> gate = held_[static_cast<std::size_t>(position)];
    held_.erase(held_.begin() + position);
    open(std::move(gate));
  }
  Q_INVOKABLE int callCount(const QString& operation) const { return count(operation.toStdString()); }
  // The argument at `index` of the operation's last call; empty without one.
  Q_INVOKABLE QString lastArgument(const QString& operation, int index) const {
    const Call* call = last(operation.toStdString());
    if (call == nullptr || index < 0 || static_cast<std::size_t>(index) >= call->arguments.size()) return {};
    return QString::fromStdString(call->arguments[static_cast<std::size_t>(index)]);
  }
  Q_INVOKABLE void forget() {
    calls.clear();
    status_reads = 0;
    emit called();
  }

  QCoro::Task<bool> is_encryption_configured() override {
    ++status_reads;
    emit called();
    co_await waited();
    co_return !ending_ && !status_fails && configured;
  }
  QCoro::Task<bool> is_unlocked() override {
    ++status_reads;
    emit called();
    co_await waited();
    co_return !ending_ && !status_fails && unlocked;
  }
  state::ProviderTask<void> setup_encryption(SecretString password) override {
    return run("setup", {std::string(password.expose())}, [this] { set(true, true); });
  }
  state::ProviderTask<void> unlock(SecretString password) override {
    return run("unlock", {std::string(password.expose())}, [this] { set(configured, true); });
  }
  state::ProviderTask<void> lock() override {
    return run("lock", {}, [this] { set(configured, false); });
  }
  state::ProviderTask<SecretString> export_recovery_key(SecretString password) override {
    record("export", {std::string(password.expose())});
    co_await waited();
    if (ending_) co_return std::unexpected(test_ended());
    if (auto failure = failure_of("export")) co_return std::unexpected(std::move(*failure));
    co_return SecretString(exported_key);
  }
  state::ProviderTask<void> import_recovery_key(SecretString recovery_key, SecretString new_password) override {
    return run("import", {std::string(recovery_key.expose()), std::string(new_password.expose())},
               [this] { set(true, true); });
  }
  state::ProviderTask<void> reset_encryption() override {
    return run("reset", {}, [this] { set(false, false); });
  }

 signals:
  void vaultChanged();
  void called();

 private:

  static models::MarblewickErrorKind kind_named(const std::string& name) {
    for (int k = 0; k <= static_cast<int>(models::MarblewickErrorKind::vaultLocked); ++k) {
      const auto kind = static_cast<models::MarblewickErrorKind>(k);
      if (models::case_name(kind) == name) return kind;
    }
    return models::MarblewickErrorKind::internal;
  }

  void record(std::string operation, std::vector<std::string> arguments) {
    calls.push_back({std::move(operation), std::move(arguments)});
    emit called();
  }
  void set(bool is_configured, bool is_unlocked) {
    configured = is_configured;
    unlocked = is_unlocked;
    emit vaultChanged();
  }
  std::optional<models::MarblewickError> failure_of(const std::string& operation) const {
    const auto found = failures.find(operation);
    if (found == failures.end()) return std::nullopt;
    return found->second;
  }

  QCoro::Task<void> waited() {
    if (delay.count() > 0) {
      const auto pause = delay;
      co_await mw::work::run_blocking([pause] { std::this_thread::sleep_for(pause); });
    }
    if (hold && !ending_) {
      // Kept by this frame and by the release that opens it.
      const auto gate = std::make_shared<Gate>();
      held_.push_back(gate);
      emit called();
      co_await GateAwaiter{gate.get()};
      if (ending_) co_return;
      ++resumed;
      emit called();
    }
  }

  template <class Effect>
  state::ProviderTask<void> run(std::string operation, std::vector<std::string> arguments, Effect effect) {
    record(operation, std::move(arguments));
    co_await waited();
    if (ending_) co_return std::unexpected(test_ended());
    if (auto failure = failure_of(operation)) co_return std::unexpected(std::move(*failure));
    effect();
    co_return state::ProviderResult<void>{};
  }

  // One held call: the coroutine waiting on it, resumed on a later turn of
  // the event loop, as a queued signal would, once it is let go.
  struct Gate {
    std::coroutine_handle<> waiter;
    bool open = false;
  };
  // A plain pointer: GCC 12 destroys a braced temporary in a co_await
  // twice, which a shared_ptr does not survive.
  struct GateAwaiter {
    Gate* gate;
    [[nodiscard]] bool await_ready() const noexcept { return gate->open; }
    void await_suspend(std::coroutine_handle<> waiter) const noexcept { gate->waiter = waiter; }
    void await_resume() const noexcept {}
  };
  void open(std::shared_ptr<Gate> gate) {
    opening_.push_back(gate);
    QMetaObject::invokeMethod(
        this,
        [this, gate] {
          std::erase(opening_, gate);
          gate->open = true;
          if (gate->waiter) std::exchange(gate->waiter, {}).resume();
        },
        Qt::QueuedConnection);
  }

  bool ending_ = false;
  std::vector<std::shared_ptr<Gate>> held_;
  // Let go of; each resumes on a later turn of the event loop.
  std::vector<std::shared_ptr<Gate>> opening_;
};

}  // namespace mw::test
