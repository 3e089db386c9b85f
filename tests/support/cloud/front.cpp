/*
 * Sorts the connections of one loopback port by their first head: a realtime upgrade goes to the
 * `Upgrade` callback, anything else to a `Relay` towards the HTTP server. Requests go up through
 * `RelayedRequests`, which follows their framing to find each next head; replies come down
 * untouched. With TLS, a `TlsPipe` decrypts first and connects back to the plain listener. Socket
 * work runs on the front's one thread, so connection objects keep plain state; other threads meet
 * it at the mutex-guarded relay map and a relay's atomic cut flag. The pending handlers' shared
 * pointers keep a connection alive.
 */
#include "tests/support/cloud/front.hpp"

#include "tests/support/cloud/http_types.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <future>
#include <limits>
#include <optional>

namespace mw::test::cloud {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Bounds the first head read from a connection, each later head, and the size lines and trailers
// collected from a chunked body.
constexpr std::size_t head_limit = 64 * 1024;
constexpr std::string_view realtime_path = "/realtime/v1/websocket";

tcp::endpoint loopback(std::uint16_t port) { return {asio::ip::address_v4::loopback(), port}; }

}  // namespace

// A client's byte stream, request by request: each head passes with its
// Range header renamed, then the body its framing announces (a length or
// chunks) passes as it is. A head too long or framed past reading leaves
// the rest of the connection as it comes, for the HTTP server to refuse.
// Not in the anonymous namespace: Relay, which has linkage, holds one.
class RelayedRequests {
 public:
  // The bytes to send on for `bytes` received; an unfinished head waits.
  std::string pass(std::string_view bytes) {
    // `bytes` may end anywhere, so all progress lives in `state_`, `pending_` and `left_` and
    // carries over to the next call. "GET / HT" gives back an empty string; the head comes out
    // whole once its blank line has arrived.
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
      switch (state_) {
        case State::as_is:
          out.append(bytes.substr(i));
          return out;
        case State::head:
          pending_.push_back(bytes[i++]);
          if (pending_.ends_with("\r\n\r\n")) {
            out += renamed_head();
          } else if (pending_.size() > head_limit) {
            out += pending_;
            pending_.clear();
            state_ = State::as_is;
          }
          break;
        case State::body:
        case State::chunk: {
          // Compared in 64 bits, since an announced length may exceed what `size_t` holds. With
          // `left_` at 10 and 4 bytes at hand, 4 pass and 6 stay due.
          const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(left_, bytes.size() - i));
          out.append(bytes.substr(i, take));
          i += take;
          left_ -= take;
          if (left_ == 0) state_ = state_ == State::body ? State::head : State::chunk_size;
          break;
        }
        case State::chunk_size:
          // A size line needs no change, so it is passed on at once and `pending_` is only a copy
          // to parse. That is why giving up here flushes nothing, while an overlong head must
          // first be sent on.
          pending_.push_back(bytes[i]);
          out.push_back(bytes[i++]);
          if (pending_.ends_with("\r\n")) {
            chunk_started();
          } else if (pending_.size() > head_limit) {
            state_ = State::as_is;
          }
          break;
        case State::trailer:
          pending_.push_back(bytes[i]);
          out.push_back(bytes[i++]);
          // A trailer without fields is just the line end; one with fields ends in a blank line.
          if (pending_ == "\r\n" || pending_.ends_with("\r\n\r\n")) {
            pending_.clear();
            state_ = State::head;
          } else if (pending_.size() > head_limit) {
            state_ = State::as_is;
          }
          break;
      }
    }
    return out;
  }

 private:
  enum class State { head, body, chunk_size, chunk, trailer, as_is };

  // The finished head in `pending_` with Range renamed; the state its body
  // needs next.
  std::string renamed_head() {
    std::string out;
    bool chunked = false;
    std::optional<std::uint64_t> length;
    bool framing_known = true;
    std::size_t start = 0;
    bool first_line = true;
    while (start < pending_.size()) {
      // Always finds a line end, because the head is complete and ends in one.
      const auto end = pending_.find("\r\n", start);
      const std::string_view line(pending_.data() + start, end - start);
      start = end + 2;
      const auto colon = line.find(':');
      // The request line is taken first and unread: its target may hold a colon and must not pass
      // for a header.
      if (first_line || line.empty() || colon == std::string_view::npos) {
        first_line = false;
        out.append(line);
        out += "\r\n";
        continue;
      }
      const std::string_view name = line.substr(0, colon);
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      if (iequals(name, "Range")) {
        out += relayed_range_header;
        out.append(line.substr(colon));
      } else {
        out.append(line);
      }
      out += "\r\n";
      if (iequals(name, "Transfer-Encoding")) {
        // Only a last coding of "chunked" marks where the body ends, so "gzip, chunked" is
        // followed and "chunked, gzip" is not.
        chunked = value.size() >= 7 && iequals(value.substr(value.size() - 7), "chunked");
        framing_known = chunked;
      } else if (iequals(name, "Content-Length")) {
        std::uint64_t n = 0;
        const auto [stop, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // The whole value must be digits: "12x" or "5, 5" is not followed. A repeated
        // Content-Length is accepted if it says the same number.
        if (ec != std::errc() || stop != value.data() + value.size() || (length && *length != n)) {
          framing_known = false;
        }
        length = n;
      }
    }
    pending_.clear();
    if (!framing_known) {
      // Chunk framing takes precedence over a length. With neither, or a length of 0, there is no
      // body and the next byte begins another head.
      state_ = State::as_is;
    } else if (chunked) {
      state_ = State::chunk_size;
    } else if (length && *length > 0) {
      left_ = *length;
      state_ = State::body;
    } else {
      state_ = State::head;
    }
    return out;
  }

  // A chunk's size line has come: its data and line end follow, or for the
  // last chunk the trailer.
  void chunk_started() {
    const std::string_view line(pending_.data(), pending_.size() - 2);
    // An extension after ";" is ignored. "1A;x=1" gives the digits "1A", size 26, and so `left_`
    // 28: the data and the line end after it.
    const std::string_view digits = line.substr(0, line.find(';'));
    std::uint64_t size = 0;
    const auto [stop, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
    pending_.clear();
    // The upper bound keeps the `size + 2` below from wrapping round to a tiny count.
    if (digits.empty() || ec != std::errc() || stop != digits.data() + digits.size() ||
        size > std::numeric_limits<std::uint64_t>::max() - 2) {
      state_ = State::as_is;
    } else if (size == 0) {
      state_ = State::trailer;
    } else {
      left_ = size + 2;
      state_ = State::chunk;
    }
  }

  State state_ = State::head;
  std::string pending_;
  std::uint64_t left_ = 0;
};

// One client connection relayed to the internal HTTP server.
class Relay : public std::enable_shared_from_this<Relay> {
 public:
  // `head` may hold bytes past the first head; they go through the same rewriting. The
  // initialisers run in member order, so `client_` must stay declared before `upstream_`, and
  // `requests_` before `pending_`.
  Relay(Front& front, tcp::socket client, std::string head)
      : front_(front), client_(std::move(client)), upstream_(client_.get_executor()), pending_(requests_.pass(head)) {}

  void start(std::uint16_t internal_port) {
    upstream_.async_connect(loopback(internal_port), [self = shared_from_this()](boost::system::error_code ec) {
      if (ec) return self->close();
      boost::system::error_code ignored;
      // A reply relayed in pieces must not wait for the peer's delayed ACK.
      self->client_.set_option(tcp::no_delay(true), ignored);
      self->upstream_.set_option(tcp::no_delay(true), ignored);
      // Our local port is the peer port the HTTP server sees, which is how `Front::cut` names a
      // relay. It is enlisted before the first byte goes up, so a request being handled can
      // already be cut by that number.
      self->port_ = self->upstream_.local_endpoint(ignored).port();
      self->front_.enlist(self->port_, self);
      asio::async_write(self->upstream_, asio::buffer(self->pending_),
                        [self](boost::system::error_code ec, std::size_t) {
                          if (ec) return self->close();
                          self->pump_requests();
                          self->pump(self->upstream_, self->client_, self->down_, true);
                        });
    });
  }

  void cut() {
    // Set at once on the caller's thread, so `pump` drops a reply read before the posted close has
    // run. The sockets themselves are closed on the front's thread, where their other operations
    // run.
    cut_ = true;
    asio::post(client_.get_executor(), [self = shared_from_this()] { self->close(); });
  }

 private:
  void pump_requests() {
    client_.async_read_some(asio::buffer(up_),
                            [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                              if (ec) return self->close();
                              self->pending_ = self->requests_.pass(std::string_view(self->up_.data(), n));
                              // Only part of a head has come; there is nothing to send yet, so
                              // read on. Otherwise the next read waits for the write, as both use
                              // the same buffers.
                              if (self->pending_.empty()) return self->pump_requests();
                              asio::async_write(self->upstream_, asio::buffer(self->pending_),
                                                [self](boost::system::error_code ec, std::size_t) {
                                                  if (ec) return self->close();
                                                  self->pump_requests();
                                                });
                            });
  }

  void pump(tcp::socket& from, tcp::socket& to, std::array<char, 16384>& buffer, bool answers) {
    from.async_read_some(asio::buffer(buffer), [self = shared_from_this(), &from, &to, &buffer, answers](
                                                   boost::system::error_code ec, std::size_t n) {
      if (ec || (answers && self->cut_)) return self->close();
      asio::async_write(to, asio::buffer(buffer.data(), n),
                        [self, &from, &to, &buffer, answers](boost::system::error_code ec, std::size_t) {
                          if (ec) return self->close();
                          self->pump(from, to, buffer, answers);
                        });
    });
  }

  void close() {
    // Closing the sockets aborts the operations of both directions, and each comes back here. The
    // guard also keeps a late call from forgetting a newer relay that was given the same port.
    if (closed_) return;
    closed_ = true;
    boost::system::error_code ignored;
    client_.shutdown(tcp::socket::shutdown_both, ignored);
    client_.close(ignored);
    upstream_.close(ignored);
    if (port_ != 0) front_.forget(port_);
  }

  Front& front_;
  tcp::socket client_;
  tcp::socket upstream_;
  RelayedRequests requests_;
  // What goes upstream next: the first head, then each read as passed on.
  std::string pending_;
  std::array<char, 16384> up_{};
  std::array<char, 16384> down_{};
  std::atomic<bool> cut_{false};
  bool closed_ = false;
  int port_ = 0;
};

// One TLS client connection piped, decrypted, to the plain listener.
class TlsPipe : public std::enable_shared_from_this<TlsPipe> {
 public:
  TlsPipe(tcp::socket client, asio::ssl::context& tls)
      : client_(std::move(client), tls), upstream_(client_.get_executor()) {}

  void start(std::uint16_t plain_port) {
    client_.async_handshake(asio::ssl::stream_base::server,
                            [self = shared_from_this(), plain_port](boost::system::error_code ec) {
                              if (ec) return self->reset();
                              self->upstream_.async_connect(loopback(plain_port),
                                                            [self](boost::system::error_code ec) {
                                                              if (ec) return self->reset();
                                                              self->from_client();
                                                              self->from_upstream();
                                                            });
                            });
  }

 private:
  void from_client() {
    client_.async_read_some(asio::buffer(up_), [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
      if (ec) return self->end(ec);
      asio::async_write(self->upstream_, asio::buffer(self->up_.data(), n),
                        [self](boost::system::error_code ec, std::size_t) {
                          if (ec) return self->end(ec);
                          self->from_client();
                        });
    });
  }

  void from_upstream() {
    upstream_.async_read_some(asio::buffer(down_), [self = shared_from_this()](boost::system::error_code ec,
                                                                              std::size_t n) {
      if (ec) return self->end(ec);
      asio::async_write(self->client_, asio::buffer(self->down_.data(), n),
                        [self](boost::system::error_code ec, std::size_t) {
                          if (ec) return self->end(ec);
                          self->from_upstream();
                        });
    });
  }

  // A reset on either side resets the other; an orderly end ends the TLS
  // session with its close notification.
  void end(boost::system::error_code ec) {
    // Both directions report their end here, and closing one side makes the other fail too; only
    // the first error decides how the client's connection ends.
    if (ended_) return;
    ended_ = true;
    boost::system::error_code ignored;
    upstream_.close(ignored);
    if (ec == asio::error::connection_reset) return reset();
    // The client's pending read would race the shutdown's own reads.
    client_.lowest_layer().cancel(ignored);
    client_.async_shutdown([self = shared_from_this()](boost::system::error_code) {
      boost::system::error_code ignored;
      self->client_.lowest_layer().close(ignored);
    });
  }

  void reset() {
    ended_ = true;
    boost::system::error_code ignored;
    upstream_.close(ignored);
    // A linger time of zero makes the close send a reset instead of an orderly end, so the client
    // sees a broken connection.
    client_.lowest_layer().set_option(asio::socket_base::linger(true, 0), ignored);
    client_.lowest_layer().close(ignored);
  }

  asio::ssl::stream<tcp::socket> client_;
  tcp::socket upstream_;
  std::array<char, 16384> up_{};
  std::array<char, 16384> down_{};
  bool ended_ = false;
};

Front::Front(std::uint16_t internal_port, std::uint16_t port, Upgrade upgrade,
             std::shared_ptr<asio::ssl::context> tls)
    : internal_port_(internal_port), upgrade_(std::move(upgrade)), tls_(std::move(tls)) {
  // Binding comes before the thread starts, so a failure throws with no thread left to join. The
  // port is read back because 0 lets the system choose.
  acceptor_ = std::make_unique<tcp::acceptor>(io_, loopback(port));
  port_ = acceptor_->local_endpoint().port();
  if (tls_) {
    plain_ = std::make_unique<tcp::acceptor>(io_, loopback(0));
    accept_plain();
  }
  accept();
  thread_ = std::thread([this] {
    // Keeps `run` from returning while the listener is closed and no connection is open; otherwise
    // `open_listener` would wait for a thread that has ended.
    auto guard = asio::make_work_guard(io_);
    io_.run();
  });
}

Front::~Front() {
  io_.stop();
  if (thread_.joinable()) thread_.join();
}

// Must not be called on the front's own thread, which would wait for itself. Capturing by
// reference is sound as the caller stays blocked until `work` is done, and an exception from
// `work` is rethrown to it.
void Front::run_here(const std::function<void()>& work) {
  std::promise<void> done;
  asio::post(io_, [&] {
    try {
      work();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  done.get_future().get();
}

void Front::accept() {
  acceptor_->async_accept([this](boost::system::error_code ec, tcp::socket socket) {
    if (ec) return;  // closed
    if (tls_) {
      std::make_shared<TlsPipe>(std::move(socket), *tls_)->start(plain_->local_endpoint().port());
    } else {
      on_connection(std::move(socket));
    }
    // Each accept starts the next. Closing the acceptor ends this chain with an error, and
    // `open_listener` starts a new one.
    accept();
  });
}

void Front::accept_plain() {
  plain_->async_accept([this](boost::system::error_code ec, tcp::socket socket) {
    if (ec) return;
    on_connection(std::move(socket));
    accept_plain();
  });
}

void Front::on_connection(tcp::socket socket) {
  struct Reading {
    tcp::socket socket;
    std::string bytes;
  };
  auto reading = std::make_shared<Reading>(Reading{std::move(socket), {}});
  // The read may go past the blank line: `head_size` counts up to and including it, and what
  // follows stays in `bytes`. A head over `head_limit` ends in an error and closes the socket
  // without an answer.
  asio::async_read_until(
      reading->socket, asio::dynamic_buffer(reading->bytes, head_limit), "\r\n\r\n",
      [this, reading](boost::system::error_code ec, std::size_t head_size) {
        if (ec) {
          boost::system::error_code ignored;
          reading->socket.close(ignored);
          return;
        }
        http::request_parser<http::empty_body> parser;
        parser.eager(false);
        boost::system::error_code parse_error;
        parser.put(asio::buffer(reading->bytes.data(), head_size), parse_error);
        if (!parse_error && parser.is_header_done()) {
          auto head = parser.release();
          const std::string_view target(head.target().data(), head.target().size());
          if (boost::beast::websocket::is_upgrade(head) && target.substr(0, target.find('?')) == realtime_path) {
            // Bytes already read behind the head may be the first websocket frames; they go along,
            // since the socket will not deliver them again.
            upgrade_(std::move(reading->socket), std::move(head), reading->bytes.substr(head_size));
            return;
          }
        }
        // The HTTP server answers everything else, a malformed head included.
        std::make_shared<Relay>(*this, std::move(reading->socket), std::move(reading->bytes))->start(internal_port_);
      });
}

void Front::enlist(int relay_port, const std::shared_ptr<Relay>& relay) {
  std::lock_guard lock(mutex_);
  relays_[relay_port] = relay;
}

void Front::forget(int relay_port) {
  std::lock_guard lock(mutex_);
  relays_.erase(relay_port);
}

void Front::cut(int relay_port) {
  // Locked into a shared pointer, so the relay outlives the call even if it closes meanwhile. A
  // port that is unknown or already forgotten does nothing.
  std::shared_ptr<Relay> relay;
  {
    std::lock_guard lock(mutex_);
    const auto found = relays_.find(relay_port);
    if (found != relays_.end()) relay = found->second.lock();
  }
  if (relay) relay->cut();
}

void Front::close_listener() {
  run_here([this] {
    boost::system::error_code ignored;
    acceptor_->close(ignored);
  });
}

void Front::open_listener() {
  run_here([this] {
    // Opening twice must not start a second accept chain. The new acceptor binds the same `port_`,
    // so the emulator's URL stays valid; address reuse lets it do so while old connections on that
    // port linger.
    if (acceptor_->is_open()) return;
    acceptor_ = std::make_unique<tcp::acceptor>(io_);
    acceptor_->open(tcp::v4());
    acceptor_->set_option(tcp::acceptor::reuse_address(true));
    acceptor_->bind(loopback(port_));
    acceptor_->listen();
    accept();
  });
}

}  // namespace mw::test::cloud
