#pragma once

// What a test asks of the emulator's realtime side: how it behaves, and
// what it does to the open sessions. Apart from the service itself, so that
// a suite naming them does not parse the websocket server.

#include <chrono>
#include <cstddef>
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

}  // namespace mw::test::cloud
