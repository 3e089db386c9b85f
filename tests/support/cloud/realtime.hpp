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

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mw::test::cloud {

// Something done to every open session.
struct RealtimeAction {
  enum class Kind {
    text,        // send `payload` as one text message
    binary,      // send `payload` as one binary message
    oversized,   // send a text message of `size` bytes
    fragmented,  // send `payload` as one text message in `pieces` frames
    phx_error,   // a "phx_error" frame on `topic` with the reason `payload`
    phx_close,   // a "phx_close" frame on `topic`
    close,       // a websocket close frame, then the end of the connection
    reset,       // the TCP connection reset, without a close frame
  };
  Kind kind = Kind::text;
  std::string payload;
  std::string topic;
  std::size_t size = 1024 * 1024 + 1;
  std::size_t pieces = 3;
  // Only the sessions with a channel joined as this auth session (the
  // "session_id" of its access token); empty: every session.
  std::string auth_session;
};

// How the realtime side behaves; applies to every session, open or new.
struct RealtimeBehaviour {
  enum class Upgrade { accept, refuse, silent };
  Upgrade upgrade = Upgrade::accept;
  bool ignore_heartbeats = false;
  bool ignore_joins = false;
  // Replies are sent this long after their request (0: at once).
  std::chrono::milliseconds reply_delay{0};
  // Read nothing and answer nothing.
  bool stall = false;
  // The service's 1.0.0 form: replies without join_ref, changes as
  // {type, record, old_record}.
  bool legacy_form = false;
  // Old images of updates and deletes hold the primary key only.
  bool key_only_old = false;
  // Close each connection with a close frame as soon as it is upgraded.
  bool close_on_accept = false;
  // Done to each connection as soon as its upgrade is taken, while the
  // reply may still be on its way: what the client reads first.
  std::vector<RealtimeAction> on_upgrade;
};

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
