#pragma once

// The GitHub account link: GitHub's device flow shown in its dialog, the
// token polled for between passes of the main loop (never by waiting in a
// handler), kept in the keychain and the link recorded in the settings; and
// the link removed again. Used by the main loop's thread only.

#include <optional>
#include <utility>

#include "core/platform/clock.hpp"
#include "tui/app/services.hpp"

namespace mw::tui {

class AccountActions;
class App;
struct AppServices;
struct BackgroundQueues;
struct GitHubLinkState;
struct ModalState;

class GitHubLinkActions {
 public:
  // Over its own part of the Context and the question and alert; the
  // settings, environment and keychain of `services`, the settings written
  // through `store_setting`; its polls queued on `queues`, the requests made
  // with the account's client.
  GitHubLinkActions(GitHubLinkState& state, ModalState& modal, const AppServices& services, StoreSetting store_setting,
                    const platform::Clock& clock, Feedback& feedback, BackgroundQueues& queues,
                    Peer<AccountActions> account)
      : state_(state),
        modal_(modal),
        services_(services),
        store_setting_(std::move(store_setting)),
        clock_(clock),
        feedback_(feedback),
        queues_(queues),
        account_(std::move(account)) {}
  // The App's own, for the handler table.
  [[nodiscard]] static GitHubLinkActions& of(App& app);

  // The GitHub link as the settings keep it, so the status row and the
  // action agree from the start.
  void load();
  // Asks to unlink when the link is recorded ("true" exactly), else asks
  // GitHub for a device code and opens the dialog showing it.
  void connect_or_disconnect();
  // The link's settings cleared and its token deleted; files stay.
  void disconnect_confirmed();
  // The dialog set polling and the first poll queued.
  void start_polling();
  // One poll while the dialog polls; a pending answer arms the timer for
  // the next, a token is stored and the link recorded.
  void poll_for_token();
  // Esc in the dialog: closed, and nothing more is polled.
  void close_dialog();
  // The main loop's part: queues the poll whose wait is over.
  void poll();

 private:
  GitHubLinkState& state_;
  ModalState& modal_;
  const AppServices& services_;
  StoreSetting store_setting_;
  const platform::Clock& clock_;
  Feedback& feedback_;
  BackgroundQueues& queues_;
  Peer<AccountActions> account_;
  // When the next poll is due; none while no poll waits.
  std::optional<platform::Clock::Instant> poll_due_;
};

}  // namespace mw::tui
