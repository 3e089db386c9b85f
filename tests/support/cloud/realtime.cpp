/*
 * Serves one websocket session for each accepted upgrade and turns committed row changes and test
 * actions into Phoenix-style frames. A request passes the refusal and key checks in accept, then
 * becomes a session that loops over reads, answers frames and keeps its list of joined channels.
 * Outgoing frames go through one queue in each session, because Beast permits a single outstanding
 * write. Calls from other threads, such as publish and act, are posted to the event loop and
 * waited for, so session state needs no lock of its own. The mutex guards the behaviour, the
 * session list and the silently held sockets. attach must come before these calls, since without
 * an event loop their work is skipped.
 */
#include "tests/support/cloud/realtime.hpp"

#include "tests/support/cloud/http_types.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <deque>
#include <future>
#include <utility>

namespace mw::test::cloud {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Answers a plain HTTP request before any websocket exists. The write is blocking and its errors
// are dropped, since the socket is closed next whatever the outcome. The zero Content-Length lets
// the client see a complete reply.
void refuse(tcp::socket& socket, int status) {
  const std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_phrase(status)) +
                           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  boost::system::error_code ignored;
  asio::write(socket, asio::buffer(head), ignored);
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

// These names serve both to match the entries a client joins with and to label the frames sent
// back, so the two uses cannot drift apart.
std::string_view event_name(Change::Kind kind) {
  switch (kind) {
    case Change::Kind::insert: return "INSERT";
    case Change::Kind::update: return "UPDATE";
    case Change::Kind::remove: return "DELETE";
  }
  return "";
}

// Used for the echoed ref: a text such as "7" comes back as it is, while a number 7 or a missing
// ref comes back as null.
nlohmann::ordered_json text_or_null(const nlohmann::json& value) {
  return value.is_string() ? nlohmann::ordered_json(value.get<std::string>()) : nlohmann::ordered_json(nullptr);
}

// Does a channel entry ({event, schema, table, filter}) take this change?
bool entry_matches(const nlohmann::json& entry, const Change& change) {
  if (!entry.is_object()) return false;
  // Missing members widen the match: an entry of {} takes every kind of change on every table of
  // the public schema.
  const std::string event = entry.value("event", "*");
  const std::string schema = entry.value("schema", "public");
  const std::string table = entry.value("table", "*");
  if (event != "*" && event != event_name(change.kind)) return false;
  if (schema != "*" && schema != "public") return false;
  if (table != "*" && table != change.table->name) return false;
  const auto filter = entry.find("filter");
  if (filter == entry.end() || filter->is_null()) return true;
  if (!filter->is_string()) return false;
  const std::string text = filter->get<std::string>();
  // For "note_id=eq.abc" the operator is found at 7, so the column is the first 7 characters and
  // the value starts at 11. A filter with another operator matches nothing.
  const auto equals = text.find("=eq.");
  if (equals == std::string::npos) return false;
  const Column* column = change.table->column(text.substr(0, equals));
  if (column == nullptr) return false;
  const auto wanted = parse_text(column->type, text.substr(equals + 4));
  // A deleted row has only its old image to be filtered by; inserts and updates are judged by the
  // new one.
  const Row& row = change.kind == Change::Kind::remove ? change.old_row : change.new_row;
  const auto& value = row[column->name];
  // Null equals nothing here, on either side, and a value that does not parse as the column's type
  // matches no row.
  return wanted && !value.is_null() && !wanted->is_null() && compare_values(column->type, value, *wanted) == 0;
}

}  // namespace

// Each asynchronous handler holds a shared pointer to the session, while Realtime keeps only a
// weak one. A session therefore lives exactly as long as some operation or caller still holds it,
// and a new asynchronous step must capture self too.
class RealtimeSession : public std::enable_shared_from_this<RealtimeSession> {
 public:
  RealtimeSession(Realtime& owner, tcp::socket socket) : owner_(owner), ws_(std::move(socket)) {}

  void start(boost::beast::http::request<boost::beast::http::empty_body> head, Caller caller) {
    socket_caller_ = std::move(caller);
    // async_accept is given the request by reference, so it is moved into the session, which the
    // handler keeps alive.
    head_ = std::move(head);
    // 64 MiB, or 67108864 bytes, for one incoming message. A larger one fails the read, which ends
    // the session.
    ws_.read_message_max(64 * 1024 * 1024);
    ws_.async_accept(head_, [self = shared_from_this()](boost::system::error_code ec) {
      // No read is started after a failed handshake, so the handler's pointer is dropped and the
      // session can go.
      if (ec) return;
      self->upgraded_ = true;
      // The close comes before the waiting actions, which are then never run, and no read is
      // started.
      if (self->owner_.behaviour().close_on_accept) return self->act({.kind = RealtimeAction::Kind::close});
      // upgraded_ is already true, so act carries these out now and does not put them back in
      // early_. After a close or reset among them, the rest are ignored.
      for (const auto& action : std::exchange(self->early_, {})) self->act(action);
      self->read();
    });
  }

  // The frame of each committed change this session's channels take.
  void push(const std::vector<Change>& changes, const Database& db, const RealtimeBehaviour& behaviour) {
    // Changes that arrive during a stall are dropped, not kept for later.
    if (behaviour.stall || !open_) return;
    for (const auto& change : changes) {
      for (const auto& channel : channels_) {
        nlohmann::ordered_json ids = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < channel.entries.size(); ++i) {
          // Ids count from 1, as join numbered them: if the first and third entries match, the
          // frame carries [1,3]. A channel gets one frame for a change however many of its entries
          // match.
          if (entry_matches(channel.entries[i], change)) ids.push_back(i + 1);
        }
        if (ids.empty()) continue;
        const Row& visible = change.kind == Change::Kind::remove ? change.old_row : change.new_row;
        // The channel's own caller decides, so a token replaced by an "access_token" frame counts
        // from the next change on.
        if (!db.can_read(*change.table, visible, channel.caller)) continue;
        send(change_frame(channel, change, ids, behaviour), false);
      }
    }
  }

  void act(const RealtimeAction& action) {
    if (!open_) return;
    // A session without channels matches no auth session. As this test comes before the wait for
    // the handshake, an action naming one is dropped at that stage, not postponed.
    if (!action.auth_session.empty() && std::ranges::none_of(channels_, [&](const Channel& channel) {
          return channel.caller.session_id == action.auth_session;
        })) {
      return;
    }
    // The client can read the upgrade's reply, and be sent frames, before
    // the handshake ends on this side; until then the stream still has a
    // client's role and would mask them, so they wait.
    if (!upgraded_) return early_.push_back(action);
    switch (action.kind) {
      case RealtimeAction::Kind::text: send(action.payload, false); break;
      case RealtimeAction::Kind::binary: send(action.payload, true); break;
      // The size includes the two quotes that make the text a JSON string: size 10 gives eight x's
      // between quotes. Sizes below 2 still give the two quotes.
      case RealtimeAction::Kind::oversized: {
        std::string text = "\"";
        text.append(action.size > 2 ? action.size - 2 : 0, 'x');
        send(text + "\"", false);
        break;
      }
      case RealtimeAction::Kind::fragmented: send(action.payload, false, std::max<std::size_t>(action.pieces, 1)); break;
      case RealtimeAction::Kind::phx_error:
      case RealtimeAction::Kind::phx_close:
        for (const auto& channel : channels_) {
          // An empty topic addresses every channel of the session. The channel list is left alone,
          // so an affected channel still gets changes until the client leaves or joins again.
          if (!action.topic.empty() && channel.topic != action.topic) continue;
          const bool error = action.kind == RealtimeAction::Kind::phx_error;
          nlohmann::ordered_json payload = nlohmann::ordered_json::object();
          if (error) payload["reason"] = action.payload;
          send(frame(channel.topic, error ? "phx_error" : "phx_close", payload, nullptr, channel.join_ref), false);
        }
        break;
      case RealtimeAction::Kind::close:
        // Clearing open_ first stops new frames and keeps write_next from starting those still
        // queued; a write already under way finishes.
        open_ = false;
        ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](boost::system::error_code) {});
        break;
      case RealtimeAction::Kind::reset: {
        open_ = false;
        boost::system::error_code ignored;
        auto& socket = beast::get_lowest_layer(ws_);
        // A linger time of zero makes the close send a reset instead of an orderly end, so it must
        // be set before the close.
        socket.set_option(asio::socket_base::linger(true, 0), ignored);
        socket.close(ignored);
        break;
      }
    }
  }

  // Closes the TCP socket without a close frame. Pending operations then complete with an error,
  // and their handlers let go of the session.
  void end() {
    open_ = false;
    boost::system::error_code ignored;
    beast::get_lowest_layer(ws_).close(ignored);
  }

  // True from construction on, so a session still in its handshake counts as open.
  [[nodiscard]] bool open() const { return open_; }

 private:
  // One joined topic. The position of an entry, plus one, is the id the client was told, so
  // entries must keep their order.
  struct Channel {
    std::string topic;
    std::string join_ref;
    Caller caller;
    std::vector<nlohmann::json> entries;
  };
  // Owns the bytes of a message while it is written, since the asynchronous write only refers to
  // them.
  struct Outgoing {
    std::string data;
    bool binary = false;
    std::size_t pieces = 1;
  };

  std::string frame(const std::string& topic, std::string_view event, const nlohmann::ordered_json& payload,
                    const nlohmann::json& ref, const std::string& join_ref) const {
    nlohmann::ordered_json out;
    out["topic"] = topic;
    out["event"] = event;
    out["payload"] = payload;
    out["ref"] = text_or_null(ref);
    // The member is left out altogether, not set to null, when the client gave none or the legacy
    // form is on.
    if (!join_ref.empty() && !owner_.behaviour().legacy_form) out["join_ref"] = join_ref;
    return out.dump();
  }

  std::string change_frame(const Channel& channel, const Change& change, const nlohmann::ordered_json& ids,
                           const RealtimeBehaviour& behaviour) const {
    Row old_row = change.kind == Change::Kind::insert ? Row::object() : change.old_row;
    // The emptiness test keeps an insert's old image as {}; without it the key columns would
    // appear there with null values. For a key of id, an update's old image shrinks to {id}.
    if (behaviour.key_only_old && !old_row.empty()) {
      Row key = Row::object();
      for (const auto& column : change.table->primary_key) key[column] = old_row[column];
      old_row = std::move(key);
    }
    const Row new_row = change.kind == Change::Kind::remove ? Row::object() : change.new_row;
    nlohmann::ordered_json data;
    data["schema"] = "public";
    data["table"] = change.table->name;
    data["commit_timestamp"] = format_commit_timestamp(change.commit_time);
    // The two forms carry the same rows under different member names; only the legacy one lists
    // the columns, in the order the schema declares them.
    if (behaviour.legacy_form) {
      data["type"] = event_name(change.kind);
      data["record"] = new_row;
      data["old_record"] = old_row;
      auto columns = nlohmann::ordered_json::array();
      for (const auto& column : change.table->columns) {
        columns.push_back({{"name", column.name}, {"type", postgres_type_name(column.type)}});
      }
      data["columns"] = columns;
    } else {
      data["eventType"] = event_name(change.kind);
      data["new"] = new_row;
      data["old"] = old_row;
    }
    data["errors"] = nullptr;
    nlohmann::ordered_json payload;
    payload["data"] = data;
    payload["ids"] = ids;
    return frame(channel.topic, "postgres_changes", payload, nullptr, channel.join_ref);
  }

  // One read is outstanding at a time: the handler starts the next after it has dealt with the
  // message. An error ends the loop and marks the session closed.
  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
      if (ec) {
        self->open_ = false;
        return;
      }
      std::string text = beast::buffers_to_string(self->buffer_.data());
      // The buffer gathers what it is given, so without this the next message would be appended to
      // this one.
      self->buffer_.consume(self->buffer_.size());
      const bool binary = !self->ws_.got_text();
      // Journalled before it is looked at, so binary, malformed and stalled messages are recorded
      // as well. Only text goes on to receive.
      self->owner_.journal_.record(FrameEntry{.from_client = true, .binary = binary, .payload = text});
      if (!binary) self->receive(text);
      self->read();
    });
  }

  // Dispatches one text message by its event. Malformed JSON, non-objects and unknown events get
  // no answer.
  void receive(const std::string& text) {
    const RealtimeBehaviour behaviour = owner_.behaviour();
    if (behaviour.stall) return;
    nlohmann::json message;
    try {
      message = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
      return;
    }
    if (!message.is_object()) return;
    const std::string topic = message.value("topic", "");
    const std::string event = message.value("event", "");
    const nlohmann::json ref = message.value("ref", nlohmann::json());
    // A join_ref that is null, a number or missing becomes an empty text, which frame then leaves
    // out.
    const std::string join_ref = message.value("join_ref", nlohmann::json()).is_string()
                                     ? message["join_ref"].get<std::string>()
                                     : std::string();
    const nlohmann::json payload = message.value("payload", nlohmann::json::object());
    if (event == "heartbeat") {
      if (!behaviour.ignore_heartbeats) reply(topic, ref, join_ref, "ok", nlohmann::ordered_json::object());
      return;
    }
    if (event == "phx_join") {
      if (behaviour.ignore_joins) return;
      join(topic, ref, join_ref, payload);
      return;
    }
    Channel* channel = find(topic);
    if (event == "access_token") {
      const auto token = payload.is_object() ? payload.value("access_token", "") : std::string();
      const auto caller = owner_.auth_.caller_for(token);
      // On either failure the channel keeps its former caller. If the token and the topic are both
      // bad, the reply gives the token's error.
      if (channel == nullptr || !caller) {
        reply(topic, ref, join_ref, "error", {{"reason", caller ? "unknown channel" : caller.error().message}});
        return;
      }
      channel->caller = *caller;
      reply(topic, ref, join_ref, "ok", nlohmann::ordered_json::object());
      return;
    }
    if (event == "phx_leave") {
      // Leaving a topic that was never joined changes nothing and is still answered with "ok".
      std::erase_if(channels_, [&](const Channel& c) { return c.topic == topic; });
      reply(topic, ref, join_ref, "ok", nlohmann::ordered_json::object());
    }
  }

  // Settles the caller first and touches the channel list last, so a refused join leaves an
  // earlier channel on the same topic as it was.
  void join(const std::string& topic, const nlohmann::json& ref, const std::string& join_ref,
            const nlohmann::json& payload) {
    Caller caller = socket_caller_;
    if (payload.is_object() && payload.contains("access_token")) {
      const auto& token = payload["access_token"];
      auto resolved = owner_.auth_.caller_for(token.is_string() ? std::optional<std::string_view>(token.get_ref<const std::string&>())
                                                                : std::optional<std::string_view>("not a token"));
      if (!resolved) {
        reply(topic, ref, join_ref, "error", {{"reason", resolved.error().message}});
        return;
      }
      caller = *resolved;
    }
    std::vector<nlohmann::json> entries;
    nlohmann::ordered_json confirmed = nlohmann::ordered_json::array();
    if (payload.is_object() && payload.contains("config") && payload["config"].is_object()) {
      const auto& changes = payload["config"].value("postgres_changes", nlohmann::json::array());
      if (changes.is_array()) {
        for (const auto& entry : changes) {
          entries.push_back(entry);
          // Goes through text because the two JSON types order members differently; the echo keeps
          // the order the entry's dump has and adds the id at the end if it had none. The size
          // after the push makes the first id 1, which push relies on.
          auto echoed = nlohmann::ordered_json::parse(entry.dump());
          echoed["id"] = entries.size();
          confirmed.push_back(echoed);
        }
      }
    }
    // Joining a topic again replaces its channel, so a topic occurs at most once and find has one
    // answer.
    std::erase_if(channels_, [&](const Channel& c) { return c.topic == topic; });
    channels_.push_back({topic, join_ref, std::move(caller), std::move(entries)});
    reply(topic, ref, join_ref, "ok", {{"postgres_changes", confirmed}});
  }

  // The pointer is good only until channels_ next changes; null means the topic is not joined.
  Channel* find(const std::string& topic) {
    for (auto& channel : channels_) {
      if (channel.topic == topic) return &channel;
    }
    return nullptr;
  }

  void reply(const std::string& topic, const nlohmann::json& ref, const std::string& join_ref, std::string_view status,
             const nlohmann::ordered_json& response) {
    nlohmann::ordered_json payload;
    payload["status"] = status;
    payload["response"] = response;
    // Built before the delay, so the reply has the form in force when the request came. With a
    // delay, change frames for a fresh channel can overtake its join reply.
    std::string text = frame(topic, "phx_reply", payload, ref, join_ref);
    const auto delay = owner_.behaviour().reply_delay;
    if (delay.count() <= 0) return send(std::move(text), false);
    auto timer = std::make_shared<asio::steady_timer>(ws_.get_executor(), delay);
    // The handler holds the timer as well as the session; a timer destroyed early would cancel the
    // wait. A session closed meanwhile drops the reply in send.
    timer->async_wait([self = shared_from_this(), timer, text = std::move(text)](boost::system::error_code ec) mutable {
      if (!ec) self->send(std::move(text), false);
    });
  }

  void send(std::string data, bool binary, std::size_t pieces = 1) {
    if (!open_) return;
    // Journalled when queued, not when written, so the record can hold a frame that a closing
    // connection never delivered.
    owner_.journal_.record(FrameEntry{.from_client = false, .binary = binary, .payload = data});
    queue_.push_back({std::move(data), binary, pieces});
    if (!writing_) write_next();
  }

  void write_next() {
    if (queue_.empty() || !open_) {
      writing_ = false;
      return;
    }
    writing_ = true;
    // The message stays at the front until written removes it. Appending to a deque does not move
    // its elements, so send may queue more during the write.
    Outgoing& next = queue_.front();
    ws_.binary(next.binary);
    if (next.pieces <= 1) {
      ws_.async_write(asio::buffer(next.data), [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
        self->written(ec);
      });
      return;
    }
    write_piece(0);
  }

  // A message in `pieces` frames: continuation frames carry the rest.
  void write_piece(std::size_t index) {
    Outgoing& next = queue_.front();
    // Rounded up, so the pieces always suffice: 10 bytes in 3 pieces give a size of 4 and lengths
    // 4, 4 and 2. With 5 bytes in 4 pieces the size is 2 and the lengths are 2, 2, 1 and 0, which
    // is why the start is capped at the end of the data.
    const std::size_t size = (next.data.size() + next.pieces - 1) / next.pieces;
    const std::size_t start = std::min(index * size, next.data.size());
    const bool last = index + 1 >= next.pieces;
    const std::size_t length = last ? next.data.size() - start : std::min(size, next.data.size() - start);
    ws_.async_write_some(last, asio::buffer(next.data.data() + start, length),
                         [self = shared_from_this(), index, last](boost::system::error_code ec, std::size_t) {
                           if (ec || last) return self->written(ec);
                           self->write_piece(index + 1);
                         });
  }

  // Ends a whole message, in one write or in pieces. Only now may its bytes be freed; an error
  // throws away everything queued behind it too.
  void written(boost::system::error_code ec) {
    if (ec) {
      open_ = false;
      queue_.clear();
      writing_ = false;
      return;
    }
    queue_.pop_front();
    write_next();
  }

  // A plain reference, used by the handlers, so the Realtime must outlive its sessions.
  Realtime& owner_;
  websocket::stream<tcp::socket> ws_;
  boost::beast::http::request<boost::beast::http::empty_body> head_;
  beast::flat_buffer buffer_;
  Caller socket_caller_;
  std::vector<Channel> channels_;
  std::deque<Outgoing> queue_;
  std::vector<RealtimeAction> early_;  // done before the handshake ended
  // True while a write is outstanding; it keeps send from starting a second one.
  bool writing_ = false;
  // Goes from true to false once and is never set back.
  bool open_ = true;
  bool upgraded_ = false;
};

Realtime::Realtime(AuthService& auth, Journal& journal) : auth_(auth), journal_(journal) {}

void Realtime::accept(tcp::socket socket, boost::beast::http::request<boost::beast::http::empty_body> head) {
  const RealtimeBehaviour now = behaviour();
  // Comes before the key check, so a refusing service answers 403 whatever the key. The silent
  // mode comes after it, and a wrong key still gets 401 there.
  if (now.upgrade == RealtimeBehaviour::Upgrade::refuse) return refuse(socket, 403);
  const std::string target(head.target());
  const auto question = target.find('?');
  std::optional<std::string> key;
  if (question != std::string::npos) {
    // For "/x?apikey=k" the question mark is at 2 and the pairs start at 3. The last of several
    // keys wins, and the header counts only when the query has none.
    for (auto& [name, value] : query_pairs(std::string_view(target).substr(question + 1))) {
      if (name == "apikey") key = value;
    }
  }
  if (const auto header = head.find("apikey"); !key && header != head.end()) key = std::string(header->value());
  if (!key || *key != auth_.anon_key()) return refuse(socket, 401);
  if (now.upgrade == RealtimeBehaviour::Upgrade::silent) {
    std::lock_guard lock(mutex_);
    // Keeping the socket keeps the connection open; letting it go out of scope would close it and
    // the client would notice.
    silent_.push_back(std::move(socket));
    return;
  }
  auto session = std::make_shared<RealtimeSession>(*this, std::move(socket));
  {
    std::lock_guard lock(mutex_);
    std::erase_if(sessions_, [](const std::weak_ptr<RealtimeSession>& s) { return s.expired(); });
    sessions_.push_back(session);
  }
  // The socket starts with a default caller, which a join uses when it brings no token of its own.
  session->start(std::move(head), Caller{});
  // The handshake's handler cannot have run yet, so these go to early_ and are carried out when it
  // ends.
  for (const auto& action : now.on_upgrade) session->act(action);
}

// Holds the lock only while collecting. Callers use the sessions after it is released, which they
// must, since a session asks for the behaviour and that takes the same mutex.
std::vector<std::shared_ptr<RealtimeSession>> Realtime::live() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<RealtimeSession>> out;
  for (const auto& weak : sessions_) {
    if (auto session = weak.lock(); session && session->open()) out.push_back(std::move(session));
  }
  return out;
}

// Waiting makes the captures by reference valid. It must not be called from the event loop's own
// thread, where the wait would block the very work it waits for.
void Realtime::run_on_io(const std::function<void()>& work) {
  if (io_ == nullptr) return;
  std::promise<void> done;
  asio::post(*io_, [&] {
    work();
    done.set_value();
  });
  done.get_future().wait();
}

void Realtime::publish(const std::vector<Change>& changes, const Database& db) {
  if (changes.empty()) return;
  // One snapshot serves all sessions, so they see this batch under the same form and stall
  // setting.
  const RealtimeBehaviour now = behaviour();
  run_on_io([&] {
    for (const auto& session : live()) session->push(changes, db, now);
  });
}

void Realtime::act(const RealtimeAction& action) {
  run_on_io([&] {
    for (const auto& session : live()) session->act(action);
  });
}

// Counts on the event loop, after work posted earlier. Silently held sockets have no session and
// are not included.
std::size_t Realtime::sessions() {
  std::size_t count = 0;
  run_on_io([&] { count = live().size(); });
  return count;
}

void Realtime::set_behaviour(const RealtimeBehaviour& behaviour) {
  std::lock_guard lock(mutex_);
  behaviour_ = behaviour;
}

// Returns a copy, so no caller holds the lock while acting on it.
RealtimeBehaviour Realtime::behaviour() const {
  std::lock_guard lock(mutex_);
  return behaviour_;
}

void Realtime::shut_down() {
  run_on_io([&] {
    for (const auto& session : live()) session->end();
    // Taken after live has released the mutex, since locking it twice on one thread is not
    // allowed. Clearing the list closes the held sockets.
    std::lock_guard lock(mutex_);
    silent_.clear();
  });
}

}  // namespace mw::test::cloud
