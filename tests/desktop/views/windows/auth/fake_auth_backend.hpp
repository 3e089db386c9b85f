#pragma once

// A sign-in backend whose calls wait until the test answers them, oldest
// first, and which records what each call was sent (secrets as plain text,
// for the test to compare). Answering resumes the waiting flow at once,
// inside the answer call. A call still waiting when the backend goes fails.

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/views/windows/auth/auth_backend.hpp"
#include "tests/desktop/views/test_ended.hpp"

namespace mw::test {

template <class T>
class PendingAuthCalls {
 public:
  struct Gate {
    std::optional<views::auth::AuthResult<T>> result;
    std::coroutine_handle<> waiter;
  };
  struct Awaiter {
    std::shared_ptr<Gate> gate;
    bool await_ready() const noexcept { return gate->result.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { gate->waiter = waiter; }
    views::auth::AuthResult<T> await_resume() { return std::move(*gate->result); }
  };

  PendingAuthCalls() = default;
  PendingAuthCalls(const PendingAuthCalls&) = delete;
  PendingAuthCalls& operator=(const PendingAuthCalls&) = delete;
  ~PendingAuthCalls() { fail_all_waiting(); }

  Awaiter push() {
    gates_.push_back(std::make_shared<Gate>());
    return Awaiter{gates_.back()};
  }
  [[nodiscard]] std::size_t waiting() const { return gates_.size(); }

  // Each call the test left unanswered fails, so that its flow runs to its
  // end as it would with an answer that came after it was gone. True when
  // one did: the flow may have called again.
  bool fail_all_waiting() {
    const bool any = !gates_.empty();
    while (!gates_.empty()) fail(test_ended());
    return any;
  }

  void answer(views::auth::AuthResult<T> result) {
    auto gate = gates_.front();
    gates_.pop_front();
    gate->result = std::move(result);
    if (gate->waiter) gate->waiter.resume();
  }
  void fail(models::MarblewickError error) { answer(std::unexpected(services::CloudFailure::of(std::move(error)))); }

 private:
  std::deque<std::shared_ptr<Gate>> gates_;
};

struct SentCode {
  std::string email;
  std::string type;
};

class FakeAuthBackend final : public views::auth::AuthBackend {
 public:
  FakeAuthBackend() = default;
  FakeAuthBackend(const FakeAuthBackend&) = delete;
  FakeAuthBackend& operator=(const FakeAuthBackend&) = delete;
  // Before any queue goes: a failed call's flow may call another one.
  ~FakeAuthBackend() override {
    for (bool again = true; again;) {
      again = false;
      for (PendingAuthCalls<void>* calls : {&send_calls, &verify_login_calls, &verify_signup_calls, &sign_in_calls,
                                            &update_password_calls, &set_session_calls, &consent_calls}) {
        again = calls->fail_all_waiting() || again;
      }
      again = verify_reset_calls.fail_all_waiting() || again;
    }
  }

  PendingAuthCalls<void> send_calls;
  PendingAuthCalls<void> verify_login_calls;
  PendingAuthCalls<void> verify_signup_calls;
  PendingAuthCalls<services::PasswordResetTokens> verify_reset_calls;
  PendingAuthCalls<void> sign_in_calls;
  PendingAuthCalls<void> update_password_calls;
  PendingAuthCalls<void> set_session_calls;
  PendingAuthCalls<void> consent_calls;

  std::vector<SentCode> sent;
  std::vector<std::pair<std::string, std::string>> verified;  // e-mail, code
  std::vector<std::string> sign_in_passwords;
  std::vector<std::string> updated_passwords;
  std::vector<std::pair<std::string, std::string>> sessions;  // access, refresh
  std::vector<services::ConsentType> consents;

  QCoro::Task<views::auth::AuthResult<void>> send_otp(std::string email, std::string type) override {
    sent.push_back(SentCode{std::move(email), std::move(type)});
    co_return co_await send_calls.push();
  }
  QCoro::Task<views::auth::AuthResult<void>> verify_login_otp(std::string email, SecretString code) override {
    verified.emplace_back(std::move(email), std::string(code.expose()));
    co_return co_await verify_login_calls.push();
  }
  QCoro::Task<views::auth::AuthResult<void>> verify_signup(std::string email, SecretString code,
                                                           SecretString password) override {
    verified.emplace_back(std::move(email), std::string(code.expose()));
    sign_in_passwords.emplace_back(password.expose());
    co_return co_await verify_signup_calls.push();
  }
  QCoro::Task<views::auth::AuthResult<services::PasswordResetTokens>> verify_password_reset_otp(
      std::string email, SecretString code) override {
    verified.emplace_back(std::move(email), std::string(code.expose()));
    co_return co_await verify_reset_calls.push();
  }
  QCoro::Task<views::auth::AuthResult<void>> sign_in(std::string email, SecretString password) override {
    (void)email;
    sign_in_passwords.emplace_back(password.expose());
    co_return co_await sign_in_calls.push();
  }
  QCoro::Task<views::auth::AuthResult<void>> update_password(SecretString access_token,
                                                             SecretString new_password) override {
    (void)access_token;
    updated_passwords.emplace_back(new_password.expose());
    co_return co_await update_password_calls.push();
  }
  QCoro::Task<views::auth::AuthResult<void>> set_session(SecretString access_token,
                                                         SecretString refresh_token) override {
    sessions.emplace_back(std::string(access_token.expose()), std::string(refresh_token.expose()));
    co_return co_await set_session_calls.push();
  }
  QCoro::Task<views::auth::AuthResult<void>> record_consent(services::ConsentType type, std::string version) override {
    (void)version;
    consents.push_back(type);
    co_return co_await consent_calls.push();
  }
};

}  // namespace mw::test
