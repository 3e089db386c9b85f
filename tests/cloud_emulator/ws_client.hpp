#pragma once

// A websocket client for the emulator's realtime tests: connects to a target
// on 127.0.0.1 (over TLS with `WssClient`), sends text frames and waits, up
// to a deadline, for the next message the service sends. The upgrade has a
// deadline of its own; past it the client gives up with `timed_out`.

#include "tests/cloud_emulator/raw_http.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <type_traits>

namespace mw::test::cloud {

struct WsOptions {
  std::chrono::milliseconds upgrade_deadline = std::chrono::seconds(30);
  TlsTrust tls;  // with `WssClient`
};

template <class Stream>
class BasicWsClient {
 public:
  static constexpr bool secure = !std::is_same_v<Stream, boost::asio::ip::tcp::socket>;

  struct Message {
    std::string text;
    bool binary = false;
  };

  // Opens the connection; `error()` says why it failed.
  BasicWsClient(std::uint16_t port, const std::string& target, WsOptions options = {})
      : context_(client_context(options.tls)), ws_(make_stream()) {
    boost::system::error_code ec;
    connect_loopback(ws_.next_layer(), port, &options.tls, ec);
    if (!ec) ec = upgrade(port, target, options.upgrade_deadline);
    error_ = ec;
    if (!ec) {
      ws_.read_message_max(64 * 1024 * 1024);
      read();
    }
  }

  [[nodiscard]] boost::system::error_code error() const { return error_; }

  void send(const std::string& text) { ws_.write(boost::asio::buffer(text)); }
  void send(const nlohmann::json& frame) { send(frame.dump()); }

  // The next message, or nothing when none came by the deadline or the
  // connection ended (`ended()` then says so).
  std::optional<Message> next(std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    if (received_.empty() && !ended_) {
      io_.restart();
      io_.run_for(deadline);
    }
    if (received_.empty()) return std::nullopt;
    Message message = std::move(received_.front());
    received_.pop_front();
    return message;
  }

  // The next message as JSON (null when none came).
  nlohmann::json next_json() {
    const auto message = next();
    return message ? nlohmann::json::parse(message->text) : nlohmann::json();
  }

  [[nodiscard]] bool ended() const { return ended_; }
  [[nodiscard]] boost::system::error_code end_reason() const { return end_reason_; }

 private:
  boost::beast::websocket::stream<Stream> make_stream() {
    if constexpr (secure) {
      return boost::beast::websocket::stream<Stream>(io_, context_);
    } else {
      return boost::beast::websocket::stream<Stream>(io_);
    }
  }

  boost::system::error_code upgrade(std::uint16_t port, const std::string& target,
                                    std::chrono::milliseconds deadline) {
    std::optional<boost::system::error_code> result;
    ws_.async_handshake(response_, "127.0.0.1:" + std::to_string(port), target,
                        [&result](boost::system::error_code ec) { result = ec; });
    io_.run_for(deadline);
    if (result) return *result;
    // Ours to give up: the service has not answered.
    boost::system::error_code ignored;
    boost::beast::get_lowest_layer(ws_).close(ignored);
    io_.restart();
    io_.run();
    return boost::asio::error::timed_out;
  }

  void read() {
    ws_.async_read(buffer_, [this](boost::system::error_code ec, std::size_t) {
      if (ec) {
        ended_ = true;
        end_reason_ = ec;
        io_.stop();
        return;
      }
      received_.push_back({boost::beast::buffers_to_string(buffer_.data()), !ws_.got_text()});
      buffer_.consume(buffer_.size());
      io_.stop();
      read();
    });
  }

  boost::asio::io_context io_;
  boost::asio::ssl::context context_;
  boost::beast::websocket::stream<Stream> ws_;
  boost::beast::websocket::response_type response_;
  boost::beast::flat_buffer buffer_;
  std::deque<Message> received_;
  boost::system::error_code error_;
  boost::system::error_code end_reason_;
  bool ended_ = false;
};

using WsClient = BasicWsClient<boost::asio::ip::tcp::socket>;
using WssClient = BasicWsClient<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>>;

}  // namespace mw::test::cloud
