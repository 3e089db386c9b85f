/*
 * Signs accounts in to the emulator and puts an App on top of one of them. open_as installs an
 * opener that gets a signed-in client, wraps it in a CloudNotebook and leaves a plain pointer to
 * it in notebook, where tests read the calls. The App owns the wrapper, and the wrapper owns the
 * client.
 */
#include "tests/tui/actions/team_cloud_fixture.hpp"

#include "core/net/curl_http_client.hpp"
#include "core/supabase/client.hpp"

namespace mw::tui::testing {
namespace {

class CloudNotebook : public test::ForwardingBackend {
 public:
  // The base is built first, while client still holds the object; moving the pointer afterwards
  // does not move the object itself.
  CloudNotebook(std::unique_ptr<CoreBackend> client, const bool& revealed)
      : ForwardingBackend(*client), client_(std::move(client)), revealed_(revealed) {}

  bool supports_realtime() const override { return false; }
  const CoreBackend& as_any() const override { return revealed_ ? client_->as_any() : *this; }
  CoreBackend& as_any_mut() override { return revealed_ ? client_->as_any_mut() : *this; }

 private:
  std::unique_ptr<CoreBackend> client_;
  // A reference to the fixture's flag, so a change made after opening takes effect.
  const bool& revealed_;
};

}  // namespace

std::unique_ptr<CoreBackend> TeamCloudFixture::client(std::string_view email) {
  auto connected =
      supabase::SupabaseClient::connect(cloud.base_url(), cloud.anon_key(), std::string(email), SecretString(kPassword),
                                        supabase::ClientSeams{.http = std::make_shared<net::CurlHttpClient>()});
  EXPECT_TRUE(connected) << connected.error().display();
  return connected ? std::unique_ptr<CoreBackend>(std::move(*connected)) : nullptr;
}

App& TeamCloudFixture::open_as(std::string_view email) {
  auto s = services();
  s.openers.memory = [this, email = std::string(email)]() -> store::OpenedBackend {
    auto signed_in = client(email);
    if (!signed_in) return std::unexpected(Error::not_found("no session"));
    auto opened = std::make_unique<CloudNotebook>(std::move(signed_in), client_revealed);
    notebook = opened.get();
    return opened;
  };
  App& a = make({}, std::move(s));
  open_memory_notebook();
  a.context.auth_state.user = SignedInUser{ids.at(std::string(email)), std::string(email)};
  a.context.alert_message.reset();
  return a;
}

}  // namespace mw::tui::testing
