#pragma once

// Several requests at once on one HTTP/2 connection (prior knowledge),
// through libnghttp2's client session. libcurl 7.88 fails every second
// stream on a reused HTTP/2 connection, whoever the server is, so streams
// side by side are driven from here.

#include <nghttp2/nghttp2.h>
#include <poll.h>

#include <map>
#include <string>
#include <vector>

#include "tests/server/server_process.hpp"

namespace mw::test {

struct H2Request {
  std::string method = "GET";
  std::string path = "/";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

inline std::vector<Reply> h2_together(std::uint16_t port, const std::vector<H2Request>& requests) {
  struct State {
    std::map<std::int32_t, std::size_t> index;  // stream id to request
    std::vector<Reply> replies;
    std::vector<std::size_t> sent;              // body bytes sent, by request
    const std::vector<H2Request>* requests;
    std::size_t open = 0;
  } state{{}, std::vector<Reply>(requests.size()), std::vector<std::size_t>(requests.size()), &requests,
          requests.size()};

  nghttp2_session_callbacks* callbacks = nullptr;
  nghttp2_session_callbacks_new(&callbacks);
  nghttp2_session_callbacks_set_on_header_callback(
      callbacks, [](nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t name_length,
                    const std::uint8_t* value, std::size_t value_length, std::uint8_t, void* user) {
        auto& s = *static_cast<State*>(user);
        Reply& reply = s.replies[s.index[frame->hd.stream_id]];
        const std::string key(reinterpret_cast<const char*>(name), name_length);
        const std::string text(reinterpret_cast<const char*>(value), value_length);
        if (key == ":status") {
          reply.status = std::stol(text);
        } else {
          reply.headers[key] = text;
        }
        return 0;
      });
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(
      callbacks, [](nghttp2_session*, std::uint8_t, std::int32_t id, const std::uint8_t* data, std::size_t length,
                    void* user) {
        auto& s = *static_cast<State*>(user);
        s.replies[s.index[id]].body.append(reinterpret_cast<const char*>(data), length);
        return 0;
      });
  nghttp2_session_callbacks_set_on_stream_close_callback(callbacks,
                                                         [](nghttp2_session*, std::int32_t, std::uint32_t, void* user) {
                                                           --static_cast<State*>(user)->open;
                                                           return 0;
                                                         });
  nghttp2_session* session = nullptr;
  nghttp2_session_client_new(&session, callbacks, &state);
  nghttp2_session_callbacks_del(callbacks);
  nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, nullptr, 0);

  const std::string authority = "127.0.0.1:" + std::to_string(port);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const H2Request& request = requests[i];
    std::vector<std::pair<std::string, std::string>> fields = {
        {":method", request.method}, {":path", request.path}, {":scheme", "http"}, {":authority", authority}};
    fields.insert(fields.end(), request.headers.begin(), request.headers.end());
    std::vector<nghttp2_nv> nva;
    for (auto& [name, value] : fields) {
      nva.push_back({reinterpret_cast<std::uint8_t*>(name.data()), reinterpret_cast<std::uint8_t*>(value.data()),
                     name.size(), value.size(), NGHTTP2_NV_FLAG_NONE});
    }
    nghttp2_data_provider provider{};
    provider.source.ptr = reinterpret_cast<void*>(i);
    provider.read_callback = [](nghttp2_session*, std::int32_t, std::uint8_t* buffer, std::size_t length,
                                std::uint32_t* flags, nghttp2_data_source* source, void* user) -> ssize_t {
      auto& s = *static_cast<State*>(user);
      const auto at = reinterpret_cast<std::size_t>(source->ptr);
      const std::string& body = (*s.requests)[at].body;
      const std::size_t n = std::min(length, body.size() - s.sent[at]);
      std::memcpy(buffer, body.data() + s.sent[at], n);
      s.sent[at] += n;
      if (s.sent[at] == body.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
      return static_cast<ssize_t>(n);
    };
    const std::int32_t id =
        nghttp2_submit_request(session, nullptr, nva.data(), nva.size(), request.body.empty() ? nullptr : &provider,
                               nullptr);
    state.index[id] = i;
  }

  RawConnection connection(port);
  const auto end = std::chrono::steady_clock::now() + 20s;
  // The session sends the preface itself.
  bool failed = !connection.connected();
  while (!failed && state.open > 0 && std::chrono::steady_clock::now() < end) {
    const std::uint8_t* data = nullptr;
    for (ssize_t n; (n = nghttp2_session_mem_send(session, &data)) > 0;) {
      failed = failed || !connection.send({reinterpret_cast<const char*>(data), static_cast<std::size_t>(n)});
    }
    const std::size_t before = connection.received().size();
    connection.read_until([before](const std::string& text) { return text.size() > before; }, 1s);
    const std::string& all = connection.received();
    if (all.size() > before) {
      nghttp2_session_mem_recv(session, reinterpret_cast<const std::uint8_t*>(all.data() + before), all.size() - before);
    } else if (connection.closed()) {
      break;
    }
  }
  nghttp2_session_del(session);
  return std::move(state.replies);
}

}  // namespace mw::test
