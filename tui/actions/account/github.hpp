#pragma once

// The GitHub account link: GitHub's device flow shown in its dialog, the
// token polled for between passes of the main loop (never by waiting in a
// handler), kept in the keychain and the link recorded in the settings; and
// the link removed again. Used by the main loop's thread only.

#include <optional>

#include "core/platform/clock.hpp"

namespace mw::tui {

class App;

class GitHubLinkActions {
 public:
  explicit GitHubLinkActions(App& app) : app_(app) {}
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
  App& app_;
  // When the next poll is due; none while no poll waits.
  std::optional<platform::Clock::Instant> poll_due_;
};

}  // namespace mw::tui
