#pragma once

// HTTP/2 with prior knowledge through libnghttp2's client session, for what
// libcurl cannot do: several streams side by side (libcurl 7.88 fails every
// second stream on a reused HTTP/2 connection, whoever the server is), a
// body held open or ended by trailers, resets and pings.

#include <nghttp2/nghttp2.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/server/server_process.hpp"

namespace mw::test {

using H2Fields = std::vector<std::pair<std::string, std::string>>;

struct H2Request {
  std::string method = "GET";
  std::string path = "/";
  H2Fields headers;
  std::string body;
};

// One connection; every call runs on the caller's thread.
class H2Client {
 public:
  explicit H2Client(std::uint16_t port, const char* source = nullptr)
      : connection_(port, source), authority_("127.0.0.1:" + std::to_string(port)) {
    nghttp2_session_callbacks* callbacks = nullptr;
    nghttp2_session_callbacks_new(&callbacks);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, &H2Client::on_header);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &H2Client::on_data);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &H2Client::on_frame);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &H2Client::on_close);
    nghttp2_session_client_new(&session_, callbacks, this);
    nghttp2_session_callbacks_del(callbacks);
    nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, nullptr, 0);
  }
  ~H2Client() { nghttp2_session_del(session_); }
  H2Client(const H2Client&) = delete;
  H2Client& operator=(const H2Client&) = delete;

  // Opens a stream with `request`'s head and body; the body is ended with
  // the stream unless `more` says that more is to come.
  std::int32_t open(const H2Request& request, bool more = false) {
    H2Fields fields = {
        {":method", request.method}, {":path", request.path}, {":scheme", "http"}, {":authority", authority_}};
    fields.insert(fields.end(), request.headers.begin(), request.headers.end());
    const auto nva = pairs(fields);
    const bool bodiless = request.body.empty() && !more;
    nghttp2_data_provider provider{};
    provider.read_callback = &H2Client::read_body;
    const std::int32_t id =
        nghttp2_submit_request(session_, nullptr, nva.data(), nva.size(), bodiless ? nullptr : &provider, nullptr);
    if (id > 0) streams_[id].out = Outgoing{.body = request.body, .ended = !more};
    return id;
  }

  // More of an open stream's body; `end` ends the stream with it.
  void send(std::int32_t id, std::string bytes, bool end) {
    Outgoing& out = streams_[id].out;
    out.body += bytes;
    out.ended = end;
    nghttp2_session_resume_data(session_, id);
  }

  // Ends an open stream with trailers rather than with its last DATA frame.
  void end_with_trailers(std::int32_t id, H2Fields trailers) {
    Outgoing& out = streams_[id].out;
    out.trailers = std::move(trailers);
    out.ended = true;
    nghttp2_session_resume_data(session_, id);
  }

  void reset(std::int32_t id) { nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, id, NGHTTP2_CANCEL); }
  void ping() { nghttp2_submit_ping(session_, NGHTTP2_FLAG_NONE, nullptr); }

  // Sends what is queued and takes what comes until `done` holds, the
  // server closes or `deadline` passes; whether `done` held.
  template <class Done>
  bool exchange_until(Done done, std::chrono::milliseconds deadline = 20s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
      if (!send_queued()) return done();
      if (done()) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || connection_.closed()) return done();
      const std::size_t before = connection_.received().size();
      connection_.read_until([before](const std::string& text) { return text.size() > before; },
                             std::min(left, std::chrono::milliseconds(100)));
      const std::string& all = connection_.received();
      if (all.size() > before) {
        nghttp2_session_mem_recv(session_, reinterpret_cast<const std::uint8_t*>(all.data() + before),
                                 all.size() - before);
      }
    }
    return true;
  }

  // Until the server has read everything sent so far: it answers pings in
  // order. The session would send a ping ahead of frames already queued,
  // so those go out first.
  bool settle(std::chrono::milliseconds deadline = 20s) {
    if (!send_queued()) return false;
    const int awaited = ++pings_sent_;
    ping();
    return exchange_until([&] { return pings_acked_ >= awaited; }, deadline);
  }

  // Sends every frame the session has queued; false when the connection
  // broke.
  bool send_queued() {
    const std::uint8_t* data = nullptr;
    for (ssize_t n; (n = nghttp2_session_mem_send(session_, &data)) > 0;) {
      if (!connection_.send({reinterpret_cast<const char*>(data), static_cast<std::size_t>(n)})) return false;
    }
    return true;
  }

  bool connected() const { return connection_.connected(); }
  bool closed() const { return connection_.closed(); }
  // The server's answer on a stream, so far.
  const Reply& reply(std::int32_t id) { return streams_[id].reply; }
  // The code of the server's RST_STREAM on a stream, if it sent one.
  std::optional<std::uint32_t> reset_code(std::int32_t id) { return streams_[id].reset_by_server; }
  bool is_closed(std::int32_t id) { return streams_[id].closed; }
  // Whether every byte of a stream's body went out.
  bool body_sent(std::int32_t id) {
    const Outgoing& out = streams_[id].out;
    return out.at == out.body.size();
  }

 private:
  struct Outgoing {
    std::string body;
    std::size_t at = 0;
    bool ended = true;
    std::optional<H2Fields> trailers;
  };
  struct StreamState {
    Outgoing out;
    Reply reply;
    std::optional<std::uint32_t> reset_by_server;
    bool closed = false;
  };

  static std::vector<nghttp2_nv> pairs(H2Fields& fields) {
    std::vector<nghttp2_nv> nva;
    for (auto& [name, value] : fields) {
      nva.push_back({reinterpret_cast<std::uint8_t*>(name.data()), reinterpret_cast<std::uint8_t*>(value.data()),
                     name.size(), value.size(), NGHTTP2_NV_FLAG_NONE});
    }
    return nva;
  }

  static H2Client& of(void* user) { return *static_cast<H2Client*>(user); }

  static ssize_t read_body(nghttp2_session* session, std::int32_t id, std::uint8_t* buffer, std::size_t length,
                           std::uint32_t* flags, nghttp2_data_source*, void* user) {
    Outgoing& out = of(user).streams_[id].out;
    const std::size_t n = std::min(length, out.body.size() - out.at);
    std::memcpy(buffer, out.body.data() + out.at, n);
    out.at += n;
    if (out.at < out.body.size()) return static_cast<ssize_t>(n);
    if (!out.ended) return n > 0 ? static_cast<ssize_t>(n) : ssize_t{NGHTTP2_ERR_DEFERRED};
    *flags |= NGHTTP2_DATA_FLAG_EOF;
    if (out.trailers) {
      *flags |= NGHTTP2_DATA_FLAG_NO_END_STREAM;
      const auto nva = pairs(*out.trailers);
      nghttp2_submit_trailer(session, id, nva.data(), nva.size());
    }
    return static_cast<ssize_t>(n);
  }

  static int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t name_length,
                       const std::uint8_t* value, std::size_t value_length, std::uint8_t, void* user) {
    Reply& reply = of(user).streams_[frame->hd.stream_id].reply;
    const std::string key(reinterpret_cast<const char*>(name), name_length);
    const std::string text(reinterpret_cast<const char*>(value), value_length);
    if (key == ":status") {
      reply.status = std::stol(text);
    } else {
      reply.headers[key] = text;
    }
    return 0;
  }

  static int on_data(nghttp2_session*, std::uint8_t, std::int32_t id, const std::uint8_t* data, std::size_t length,
                     void* user) {
    of(user).streams_[id].reply.body.append(reinterpret_cast<const char*>(data), length);
    return 0;
  }

  static int on_frame(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    if (frame->hd.type == NGHTTP2_RST_STREAM) {
      of(user).streams_[frame->hd.stream_id].reset_by_server = frame->rst_stream.error_code;
    } else if (frame->hd.type == NGHTTP2_PING && (frame->hd.flags & NGHTTP2_FLAG_ACK) != 0) {
      ++of(user).pings_acked_;
    }
    return 0;
  }

  static int on_close(nghttp2_session*, std::int32_t id, std::uint32_t, void* user) {
    of(user).streams_[id].closed = true;
    return 0;
  }

  RawConnection connection_;
  std::string authority_;
  nghttp2_session* session_ = nullptr;
  std::map<std::int32_t, StreamState> streams_;
  int pings_sent_ = 0;
  int pings_acked_ = 0;
};

// Every request on one connection at once; the replies in the requests'
// order.
inline std::vector<Reply> h2_together(std::uint16_t port, const std::vector<H2Request>& requests) {
  H2Client client(port);
  std::vector<std::int32_t> ids;
  for (const H2Request& request : requests) ids.push_back(client.open(request));
  if (client.connected()) {
    client.exchange_until(
        [&] { return std::ranges::all_of(ids, [&](std::int32_t id) { return client.is_closed(id); }); });
  }
  std::vector<Reply> replies;
  for (const std::int32_t id : ids) replies.push_back(client.reply(id));
  return replies;
}

}  // namespace mw::test
