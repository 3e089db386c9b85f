#pragma once

// The realtime service on the emulator's port: Phoenix channel frames over
// a Beast websocket. Heartbeats are answered by ref, joins with their ref
// and join_ref, "access_token" frames replace a channel's token, a
// "phx_leave" is answered and ends the channel's changes, and every
// committed row change is pushed to the channels whose entries match its
// table, event and "col=eq.value" filter and whose user may read the row.
// Faults: ignored heartbeats or joins, late replies, a stalled or refused
// upgrade, and frames of any kind sent or connections closed on demand, or
// the moment a connection is taken.

#include "tests/support/cloud/auth.hpp"
#include "tests/support/cloud/database.hpp"
#include "tests/support/cloud/journal.hpp"
#include "tests/support/cloud/realtime_behaviour.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mw::test::cloud {

class RealtimeSession;

class Realtime {
 public:
  Realtime(AuthService& auth, Journal& journal);
  // The event loop the sessions run on (the front's), before any accept.
  void attach(boost::asio::io_context& io) { io_ = &io; }

  // Takes an upgrade request from the front (on its thread).
  void accept(boost::asio::ip::tcp::socket socket,
              boost::beast::http::request<boost::beast::http::empty_body> head);
  // Pushes committed changes to the matching channels; called with the
  // database lock held, so reads judge the rows as committed. Returns once
  // the frames are queued on their connections.
  void publish(const std::vector<Change>& changes, const Database& db);

  void set_behaviour(const RealtimeBehaviour& behaviour);
  [[nodiscard]] RealtimeBehaviour behaviour() const;
  void act(const RealtimeAction& action);
  // Open sessions.
  [[nodiscard]] std::size_t sessions();
  // Ends every session (when the emulator stops).
  void shut_down();

 private:
  friend class RealtimeSession;
  std::vector<std::shared_ptr<RealtimeSession>> live() const;
  // Runs `work` on the event loop and waits for it.
  void run_on_io(const std::function<void()>& work);

  AuthService& auth_;
  Journal& journal_;
  mutable std::mutex mutex_;
  RealtimeBehaviour behaviour_;
  std::vector<std::weak_ptr<RealtimeSession>> sessions_;
  // Upgrades held open without an answer.
  std::vector<boost::asio::ip::tcp::socket> silent_;
  boost::asio::io_context* io_ = nullptr;
};

}  // namespace mw::test::cloud
