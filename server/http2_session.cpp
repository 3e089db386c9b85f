// Cleartext HTTP/2 through libnghttp2's server session. Every stream runs
// the same two stages as an HTTP/1.1 request: the head stage once its
// headers are in, the body stage once the client ends the stream (on its
// last DATA frame or on trailers, which are dropped), and a body over
// `body_limit` is refused as soon as the frame that passes it arrives.
//
// What a client may hold is bounded per stream, per connection and over
// all connections: a stream's body is due within the body bound of its
// first byte, else the stream is reset; and the memory of the bodies still
// arriving (their room as they grow, not only their bytes) is at most
// `held_body_limit` on one connection and the server's body budget on all
// of them, past which streams are refused (REFUSED_STREAM: the client may
// send them again).

#include <nghttp2/nghttp2.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "server/sessions.hpp"

namespace mw::server {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr std::uint32_t max_streams = 100;
constexpr std::size_t held_body_limit = 8 * 1'048'576;

using Clock = std::chrono::steady_clock;

struct Stream {
  // The head as received; the views of `RequestHead` point here.
  std::string method;
  std::string path;
  std::optional<std::string> authority;
  std::optional<std::string> host;
  std::optional<std::string> authorization;
  std::optional<std::string> origin;
  std::optional<std::string> content_type;
  std::optional<std::uint64_t> content_length;

  std::optional<std::vector<HeaderField>> layer_headers;  // set while its body is wanted
  std::string body;
  std::size_t room = 0;  // held for `body`: the memory it may take, not only its size
  Clock::time_point deadline;  // for the client to end the stream
  bool arriving = true;        // the client has not ended it, and it is not cut off
  bool answered = false;       // a response is submitted; what still comes is dropped
  bool is_head = false;
  std::optional<Pipeline::Ticket> ticket;  // its request's place on the store's queue

  std::string answer_body;
  std::size_t sent = 0;
};

std::string_view view(const std::uint8_t* data, std::size_t length) {
  return {reinterpret_cast<const char*>(data), length};
}

void keep_first(std::optional<std::string>& field, std::string_view value) {
  if (!field) field = std::string(value);
}

class Http2Session : public Connection, public std::enable_shared_from_this<Http2Session> {
 public:
  Http2Session(tcp::socket socket, std::string received, Registration registration, const ServingContext& context,
               std::string peer)
      : socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        received_(std::move(received)),
        registration_(std::move(registration)),
        context_(context),
        peer_(std::move(peer)) {}

  ~Http2Session() override {
    if (session_) nghttp2_session_del(session_);
    context_.bodies.give_back(held_);
  }

  void start() {
    registration_.bind(shared_from_this());
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->begin(); });
  }

  void drain() override {
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
      if (self->draining_ || !self->session_) return;
      self->draining_ = true;
      // Streams already begun finish; the client opens no new ones.
      nghttp2_submit_goaway(self->session_, NGHTTP2_FLAG_NONE,
                            nghttp2_session_get_last_proc_stream_id(self->session_), NGHTTP2_NO_ERROR, nullptr, 0);
      self->flush();
    });
  }

 private:
  void begin() {
    nghttp2_session_callbacks* callbacks = nullptr;
    nghttp2_session_callbacks_new(&callbacks);
    nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, &Http2Session::on_begin_headers);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, &Http2Session::on_header);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &Http2Session::on_frame_recv);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &Http2Session::on_data_chunk);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &Http2Session::on_stream_close);
    const int made = nghttp2_session_server_new(&session_, callbacks, this);
    nghttp2_session_callbacks_del(callbacks);
    if (made != 0) return close();

    const nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, max_streams}};
    nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, 1);
    last_active_ = Clock::now();
    idle_bound_ = context_.bounds.idle;
    std::string first = std::move(received_);
    if (!take(first.data(), first.size())) return;
    read();
  }

  // Feeds bytes to the session; false when the connection ended.
  bool take(const char* data, std::size_t length) {
    const auto used = nghttp2_session_mem_recv(session_, reinterpret_cast<const std::uint8_t*>(data), length);
    if (used < 0) {
      close();
      return false;
    }
    // Before anything is answered: a client that has its ping answered
    // knows its request holds the connection's place.
    note_idle();
    flush();
    return !closed_;
  }

  void read() {
    arm_timer();
    socket_.async_read_some(asio::buffer(read_buffer_),
                            [self = shared_from_this()](boost::system::error_code error, std::size_t n) {
                              if (error) return self->close();
                              self->last_active_ = Clock::now();
                              if (self->take(self->read_buffer_.data(), n)) self->read();
                            });
  }

  // Tells the registry whether a request is in flight: a stream open, or
  // one on the store thread. Turning idle while every place is taken
  // shortens the idle bound.
  void note_idle() {
    const bool idle = streams_.empty() && pending_ == 0;
    if (idle == idle_) return;
    idle_ = idle;
    if (!idle) {
      idle_bound_ = context_.bounds.idle;
      return registration_.busy();
    }
    idle_bound_ = registration_.idle() ? context_.bounds.idle_when_crowded : context_.bounds.idle;
  }

  // Wakes for the first stream whose body is due, and for a client quiet
  // for the idle bound, which is dropped; never while the store works on
  // one of its requests.
  void arm_timer() {
    note_idle();
    auto due = Clock::time_point::max();
    // Streams begin in the order of their ids, so the first one still
    // arriving is due first.
    for (const auto& [id, stream] : streams_) {
      if (stream.arriving) {
        due = stream.deadline;
        break;
      }
    }
    if (pending_ == 0) due = std::min(due, last_active_ + idle_bound_);
    if (due == Clock::time_point::max()) return static_cast<void>(timer_.cancel());
    timer_.expires_at(due);
    timer_.async_wait([weak = weak_from_this()](boost::system::error_code error) {
      auto self = weak.lock();
      if (!error && self) self->on_timer();
    });
  }

  void on_timer() {
    if (closed_) return;
    const auto now = Clock::now();
    if (pending_ == 0 && now >= last_active_ + idle_bound_) return close();
    for (auto& [id, stream] : streams_) {
      if (stream.arriving && stream.deadline <= now) cut_off(id, stream, NGHTTP2_CANCEL);
    }
    flush();
    arm_timer();
  }

  void flush() {
    if (closed_ || writing_) return;
    std::string out;
    for (;;) {
      const std::uint8_t* data = nullptr;
      const auto length = nghttp2_session_mem_send(session_, &data);
      if (length < 0) return close();
      if (length == 0) break;
      out.append(view(data, static_cast<std::size_t>(length)));
    }
    if (out.empty()) {
      if (nghttp2_session_want_read(session_) == 0 && nghttp2_session_want_write(session_) == 0 && pending_ == 0) {
        close();
      }
      return;
    }
    writing_ = true;
    auto buffer = std::make_shared<std::string>(std::move(out));
    asio::async_write(socket_, asio::buffer(*buffer),
                      [self = shared_from_this(), buffer](boost::system::error_code error, std::size_t) {
                        self->writing_ = false;
                        if (error) return self->close();
                        self->flush();
                      });
  }

  void close() {
    if (closed_) return;
    closed_ = true;
    timer_.cancel();
    for (auto& [id, stream] : streams_) forget(stream);
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  static Http2Session& of(void* user_data) { return *static_cast<Http2Session*>(user_data); }

  static int on_begin_headers(nghttp2_session* session, const nghttp2_frame* frame, void* user_data) {
    if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
    auto& self = of(user_data);
    if (self.held_ >= held_body_limit || self.context_.bodies.exhausted()) {
      nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, frame->hd.stream_id, NGHTTP2_REFUSED_STREAM);
      return 0;
    }
    self.streams_.try_emplace(frame->hd.stream_id).first->second.deadline = Clock::now() + self.context_.bounds.body;
    return 0;
  }

  static int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t name_length,
                       const std::uint8_t* value, std::size_t value_length, std::uint8_t, void* user_data) {
    // Trailers are read and dropped.
    if (frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
    const auto found = of(user_data).streams_.find(frame->hd.stream_id);
    if (found == of(user_data).streams_.end()) return 0;
    Stream& stream = found->second;
    const std::string_view key = view(name, name_length);
    const std::string_view text = view(value, value_length);
    if (key == ":method") {
      stream.method = text;
    } else if (key == ":path") {
      stream.path = text;
    } else if (key == ":authority") {
      keep_first(stream.authority, text);
    } else if (key == "host") {
      keep_first(stream.host, text);
    } else if (key == "authorization") {
      keep_first(stream.authorization, text);
    } else if (key == "origin") {
      keep_first(stream.origin, text);
    } else if (key == "content-type") {
      keep_first(stream.content_type, text);
    } else if (key == "content-length") {
      // The session has checked it is one decimal number.
      std::uint64_t length = 0;
      std::from_chars(text.data(), text.data() + text.size(), length);
      stream.content_length = length;
    }
    return 0;
  }

  static int on_frame_recv(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
    auto& self = of(user_data);
    const auto found = self.streams_.find(frame->hd.stream_id);
    if (found == self.streams_.end()) return 0;
    if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST) {
      self.on_head(frame->hd.stream_id, found->second);
    }
    const bool carries_end = frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA;
    if (carries_end && (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0) {
      self.on_body_end(frame->hd.stream_id, found->second);
    }
    return 0;
  }

  static int on_data_chunk(nghttp2_session*, std::uint8_t, std::int32_t stream_id, const std::uint8_t* data,
                           std::size_t length, void* user_data) {
    auto& self = of(user_data);
    const auto found = self.streams_.find(stream_id);
    if (found == self.streams_.end() || !found->second.layer_headers) return 0;
    Stream& stream = found->second;
    if (stream.body.size() + length > body_limit) {
      auto headers = std::move(*stream.layer_headers);
      stream.layer_headers.reset();
      self.drop_body(stream);
      self.answer(stream_id, Pipeline::body_too_long(std::move(headers)));
      return 0;
    }
    // The body grows by doubling, as a string would, and what it may take
    // is held before it grows.
    const std::size_t needed = stream.body.size() + length;
    if (needed > stream.room) {
      const std::size_t grown = std::min<std::size_t>(std::max(needed, 2 * stream.room), body_limit);
      const std::size_t more = grown - stream.room;
      if (self.held_ + more > held_body_limit || !self.context_.bodies.take(more)) {
        self.cut_off(stream_id, stream, NGHTTP2_REFUSED_STREAM);
        return 0;
      }
      stream.body.reserve(grown);
      stream.room = grown;
      self.held_ += more;
    }
    stream.body.append(view(data, length));
    return 0;
  }

  static int on_stream_close(nghttp2_session*, std::int32_t stream_id, std::uint32_t, void* user_data) {
    auto& self = of(user_data);
    const auto found = self.streams_.find(stream_id);
    if (found == self.streams_.end()) return 0;
    self.forget(found->second);
    self.streams_.erase(found);
    return 0;
  }

  // What a stream that goes leaves behind: a body still arriving, or a
  // request still waiting for the store, which no one would read the
  // answer of.
  void forget(Stream& stream) {
    drop_body(stream);
    if (stream.ticket && context_.pipeline.withdraw(*stream.ticket)) --pending_;
    stream.ticket.reset();
  }

  std::string take_body(Stream& stream) {
    held_ -= stream.room;
    context_.bodies.give_back(std::exchange(stream.room, 0));
    return std::exchange(stream.body, {});
  }
  void drop_body(Stream& stream) { take_body(stream); }

  // Resets a stream whose body has not come whole; what still comes on it
  // is dropped.
  void cut_off(std::int32_t id, Stream& stream, std::uint32_t code) {
    stream.arriving = false;
    stream.layer_headers.reset();
    drop_body(stream);
    nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, id, code);
  }

  void on_head(std::int32_t id, Stream& stream) {
    stream.is_head = stream.method == "HEAD";
    const RequestHead head{
        .method = stream.method,
        .target = stream.path,
        .peer = peer_,
        .authorization = stream.authorization,
        .host = stream.authority ? stream.authority : stream.host,
        .origin = stream.origin,
        .content_type = stream.content_type,
        .content_length = stream.content_length,
    };
    auto outcome = context_.pipeline.head(head);
    if (auto* refused = std::get_if<Answer>(&outcome)) return answer(id, std::move(*refused));
    stream.layer_headers = std::move(std::get<BodyWanted>(outcome).layer_headers);
  }

  void on_body_end(std::int32_t id, Stream& stream) {
    stream.arriving = false;
    if (!stream.layer_headers) return;
    auto headers = std::move(*stream.layer_headers);
    stream.layer_headers.reset();
    ++pending_;
    auto answered = [self = shared_from_this(), id](Answer answer) {
      --self->pending_;
      if (self->closed_) return;
      self->last_active_ = Clock::now();
      self->answer(id, std::move(answer));
      // A refused body is answered inside the session's own callback,
      // where it may not send yet.
      asio::post(self->socket_.get_executor(), [self] {
        if (self->closed_) return;
        self->arm_timer();
        self->flush();
      });
    };
    stream.ticket =
        context_.pipeline.body(take_body(stream), std::move(headers), peer_, socket_.get_executor(), std::move(answered));
  }

  void answer(std::int32_t id, Answer answer) {
    const auto found = streams_.find(id);
    if (found == streams_.end() || found->second.answered) return;
    Stream& stream = found->second;
    stream.answered = true;
    stream.ticket.reset();
    const std::string status = std::to_string(answer.status);
    const std::string length = std::to_string(answer.body.size());
    std::vector<nghttp2_nv> fields;
    auto add = [&fields](std::string_view name, std::string_view value) {
      fields.push_back({reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
                        reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
                        NGHTTP2_NV_FLAG_NONE});
    };
    add(":status", status);
    for (const auto& [name, value] : answer.headers) add(name, value);
    add("content-length", length);
    stream.answer_body = stream.is_head ? std::string() : std::move(answer.body);
    nghttp2_data_provider provider{};
    provider.read_callback = &Http2Session::read_answer;
    nghttp2_submit_response(session_, id, fields.data(), fields.size(),
                            stream.answer_body.empty() ? nullptr : &provider);
  }

  static ssize_t read_answer(nghttp2_session*, std::int32_t stream_id, std::uint8_t* buffer, std::size_t length,
                             std::uint32_t* flags, nghttp2_data_source*, void* user_data) {
    auto& self = of(user_data);
    const auto found = self.streams_.find(stream_id);
    if (found == self.streams_.end()) return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
    Stream& stream = found->second;
    const std::size_t n = std::min(length, stream.answer_body.size() - stream.sent);
    std::memcpy(buffer, stream.answer_body.data() + stream.sent, n);
    stream.sent += n;
    if (stream.sent == stream.answer_body.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }

  tcp::socket socket_;
  asio::steady_timer timer_;
  std::string received_;
  Registration registration_;
  const ServingContext& context_;
  std::string peer_;
  nghttp2_session* session_ = nullptr;
  std::map<std::int32_t, Stream> streams_;
  std::array<char, 16384> read_buffer_{};
  std::size_t pending_ = 0;        // requests on the store thread
  std::size_t held_ = 0;           // room held for the bodies still arriving
  Clock::time_point last_active_;  // when the client last sent, or an answer last came
  std::chrono::milliseconds idle_bound_{};
  bool idle_ = false;              // as the registry was last told
  bool writing_ = false;
  bool draining_ = false;
  bool closed_ = false;
};

}  // namespace

void serve_http2(tcp::socket socket, std::string received, Registration registration, const ServingContext& context,
                 std::string peer) {
  std::make_shared<Http2Session>(std::move(socket), std::move(received), std::move(registration), context,
                                 std::move(peer))
      ->start();
}

}  // namespace mw::server
