#pragma once

// An App signed out, on no notebook, whose account calls go to the
// hosted-backend emulator; its token store is a keychain in memory and its
// clock is moved by hand. Prompts are typed into and submitted as a user
// would, Enter raising the action the prompt names.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/net/curl_http_client.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/memory_keychain.hpp"
#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {

class AccountFixture : public AppFixture {
 protected:
  static constexpr const char* kEmail = "ada@example.com";
  static constexpr const char* kPassword = "correct horse1";  // 14 bytes

  AccountFixture() {
    auto s = services();
    s.http = std::make_shared<net::CurlHttpClient>();
    s.open_url = [this](std::string_view url) -> Result<void> {
      opened.emplace_back(url);
      if (open_failure) return std::unexpected(Error::io(*open_failure));
      return {};
    };
    make({}, std::move(s));
    app->backend_url = emulator.base_url();
    app->backend_key = emulator.anon_key();
  }

  // The App's connections close before the emulator stops, which would
  // otherwise wait for them to time out.
  ~AccountFixture() override { app.reset(); }

  test::MemoryKeychain& keychain() { return static_cast<test::MemoryKeychain&>(*secrets->keychain()); }
  AuthDialogContext& dialog() { return *app->context.auth_dialog; }
  std::uint8_t step() const { return app->context.auth_dialog ? app->context.auth_dialog->step : 255; }
  std::string error() const {
    return app->context.auth_dialog ? app->context.auth_dialog->error.value_or("") : "<closed>";
  }
  // The kind Enter on the open prompt raises; ShowAlert for none.
  TuiActionKind prompt_submits() const {
    if (!app->context.prompt) return TuiActionKind::ShowAlert;
    const TuiAction* action = app->context.prompt->action().tui_action();
    return action ? action->kind : TuiActionKind::ShowAlert;
  }
  std::string prompt_text() const { return app->context.prompt ? app->context.prompt->text() : "<none>"; }
  bool prompt_masked() const { return app->context.prompt && app->context.prompt->masked(); }

  void act(TuiAction action) { (void)app->handle_action(Action(std::move(action))); }
  // Types `text` into the open prompt and presses Enter.
  void submit(std::string_view text) {
    ASSERT_TRUE(app->context.prompt) << "no prompt open";
    app->context.prompt->text_area().clear();
    (void)app->context.prompt->text_area().insert_str(text);
    const Action enter = app->context.prompt->action();
    (void)app->handle_action(enter);
  }

  std::string log_text() const {
    std::ifstream in(config_dir() / "logs.csv", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string stored(std::string_view account) const {
    auto& chain = const_cast<AccountFixture*>(this)->keychain();
    return chain.value(keychain_service, account).value_or("<none>");
  }

  // The code the functions last mailed to `email`.
  std::string mailed_code(std::string_view email) {
    const auto codes = emulator.sent_codes();
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
      if (it->email == email) return it->code;
    }
    ADD_FAILURE() << "no code mailed to " << email;
    return {};
  }

  // Opens the dialog with the terms already accepted here.
  void open_dialog() {
    ASSERT_TRUE(store->update("tos_accepted", "true"));
    act(TuiActionKind::ShowAuthDialog);
    ASSERT_TRUE(app->context.auth_dialog);
  }

  // From a fresh dialog to the accepted terms of a sign-up with `kEmail`
  // and `kPassword`.
  void sign_up() {
    open_dialog();
    act(TuiActionKind::AuthToggleMode);
    submit(kEmail);
    submit(kPassword);
    submit(kPassword);
    act(TuiActionKind::AuthAcceptTerms);
  }

  test::cloud::CloudEmulator emulator;
  std::vector<std::string> opened;
  std::optional<std::string> open_failure;
};

}  // namespace mw::tui::testing
