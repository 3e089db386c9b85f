// HTTP/1.1 over Beast. The header is read whole (under `header_limit`)
// before anything else happens, so the head stage refuses a request before
// a byte of its body is read; a refusal that leaves a body unread ends the
// connection, since the rest of the stream can no longer be trusted. A
// body takes its room in the server's body budget before it is read: its
// declared length, or the body limit when it comes in chunks; without
// room it is refused with 503.

#include <boost/asio/buffer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "server/sessions.hpp"

namespace mw::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr std::string_view http2_preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
constexpr std::string_view continue_line = "HTTP/1.1 100 Continue\r\n\r\n";
// After a refusal the client may still be sending; what it sends is read
// and dropped for this long so that the answer is not lost to a reset.
constexpr std::chrono::seconds linger_timeout{2};

std::optional<std::string_view> first(const http::fields& fields, http::field name) {
  const auto found = fields.find(name);
  if (found == fields.end()) return std::nullopt;
  return std::string_view(found->value().data(), found->value().size());
}

// A header line that starts with a blank continues the line before it
// (obs-fold); two parsers may disagree on what it means.
bool has_folded_line(std::string_view header) {
  for (std::size_t i = 0; i + 1 < header.size(); ++i) {
    if (header[i] == '\n' && (header[i + 1] == ' ' || header[i + 1] == '\t')) return true;
  }
  return false;
}

Answer bare(unsigned status, std::string_view text) {
  return Answer{status, {{"content-type", "text/plain; charset=utf-8"}}, std::string(text)};
}

class Http1Session : public Connection, public std::enable_shared_from_this<Http1Session> {
 public:
  Http1Session(tcp::socket socket, Registration registration, const ServingContext& context, std::string peer)
      : stream_(std::move(socket)),
        buffer_(header_limit),
        registration_(std::move(registration)),
        context_(context),
        peer_(std::move(peer)) {}

  ~Http1Session() override { give_back_room(); }

  void start() {
    registration_.bind(shared_from_this());
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_next(); });
  }

  void drain() override {
    asio::post(stream_.get_executor(), [self = shared_from_this()] {
      self->draining_ = true;
      // A request not yet whole is given up as an idle one is: a client that
      // trickles its header must not keep a newcomer out.
      if (!self->in_request_) self->stream_.cancel();
    });
  }

 private:
  std::string_view received() const {
    const auto data = buffer_.data();
    return {static_cast<const char*>(data.data()), data.size()};
  }

  void read_next() {
    in_request_ = false;
    if (draining_) return linger();
    if (buffer_.size() == 0) {
      idle_ = true;
      const bool crowded = registration_.idle();
      // A new connection owes its first header from the start, or a client
      // could hold it for the idle bound without a byte.
      stream_.expires_after(first_request_ ? context_.bounds.header
                            : crowded      ? context_.bounds.idle_when_crowded
                                           : context_.bounds.idle);
    }
    read_header();
  }

  void read_header() {
    const std::string_view data = received();
    if (first_request_ && http2_preface.starts_with(data.substr(0, http2_preface.size()))) {
      if (data.size() >= http2_preface.size()) return hand_to_http2();
    } else if (const auto end = data.find("\r\n\r\n"); end != std::string_view::npos) {
      return on_header(end + 4);
    }
    if (buffer_.size() >= header_limit) return refuse(bare(431, "Request Header Fields Too Large"));
    stream_.async_read_some(buffer_.prepare(header_limit - buffer_.size()),
                            [self = shared_from_this()](beast::error_code error, std::size_t n) {
                              self->on_header_bytes(error, n);
                            });
  }

  void on_header_bytes(beast::error_code error, std::size_t n) {
    if (error) return close();
    buffer_.commit(n);
    if (idle_) {
      idle_ = false;
      // The place counts as idle until the header is whole. The first byte
      // of a later request starts its header's clock.
      if (!first_request_) stream_.expires_after(context_.bounds.header);
    }
    read_header();
  }

  void hand_to_http2() {
    // The HTTP/2 session takes the place as busy and says when it idles.
    registration_.busy();
    stream_.expires_never();
    std::string already(received());
    buffer_.consume(buffer_.size());
    serve_http2(stream_.release_socket(), std::move(already), std::move(registration_), context_, peer_);
  }

  void on_header(std::size_t length) {
    in_request_ = true;
    registration_.busy();
    first_request_ = false;
    is_head_ = false;
    const std::string_view header = received().substr(0, length);
    if (has_folded_line(header.substr(0, length - 2))) return refuse(bare(400, "Bad Request"));
    parser_.emplace();
    parser_->header_limit(header_limit);
    // The head stage judges the declared length first.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    beast::error_code error;
    parser_->put(asio::buffer(header.data(), header.size()), error);
    buffer_.consume(length);
    if (error || !parser_->is_header_done()) return refuse(bare(400, "Bad Request"));

    const auto& request = parser_->get();
    const auto lengths = request.equal_range(http::field::content_length);
    const bool has_length = lengths.first != lengths.second;
    // "22, 22" is one length written twice: refused like two fields.
    const bool repeated_length =
        has_length && (std::next(lengths.first) != lengths.second ||
                       !std::ranges::all_of(lengths.first->value(), [](char c) { return c >= '0' && c <= '9'; }));
    const bool has_coding = request.count(http::field::transfer_encoding) > 0;
    // A length beside a coding, two lengths, or a coding that does not end
    // in chunked leave the body's end open to two readings.
    if (repeated_length || (has_length && has_coding) || (has_coding && !parser_->chunked())) {
      return refuse(bare(400, "Bad Request"));
    }
    has_body_ = parser_->chunked() || parser_->content_length().value_or(0) > 0;
    keep_alive_ = request.keep_alive();
    is_head_ = request.method() == http::verb::head;

    const std::string_view method(request.method_string().data(), request.method_string().size());
    const std::string_view target(request.target().data(), request.target().size());
    const RequestHead head{
        .method = method,
        .target = target,
        .peer = peer_,
        .authorization = first(request, http::field::authorization),
        .host = first(request, http::field::host),
        .origin = first(request, http::field::origin),
        .content_type = first(request, http::field::content_type),
        .content_length = parser_->content_length() ? std::optional<std::uint64_t>(*parser_->content_length())
                                                    : std::nullopt,
    };
    auto outcome = context_.pipeline.head(head);
    if (auto* answer = std::get_if<Answer>(&outcome)) {
      return write(std::move(*answer), has_body_);
    }
    layer_headers_ = std::move(std::get<BodyWanted>(outcome).layer_headers);
    if (has_body_) {
      const std::size_t room = parser_->chunked() ? body_limit : *parser_->content_length();
      if (!context_.bodies.take(room)) return refuse(Pipeline::no_room_for_body(std::move(layer_headers_)));
      room_ = room;
    }
    const auto expect = first(request, http::field::expect);
    if (has_body_ && expect && boost::iequals(*expect, "100-continue")) {
      stream_.expires_after(context_.bounds.body);
      asio::async_write(stream_, asio::buffer(continue_line),
                        [self = shared_from_this()](beast::error_code error, std::size_t) {
                          if (error) return self->close();
                          self->read_body();
                        });
      return;
    }
    read_body();
  }

  void read_body() {
    if (!has_body_) return run(std::string());
    parser_->body_limit(body_limit);
    // A body that came whole with its header is taken from the buffer: a
    // read would only hand it over through one more turn of the executor.
    if (!parser_->chunked() && buffer_.size() >= *parser_->content_length()) {
      beast::error_code error;
      buffer_.consume(parser_->put(buffer_.data(), error));
      if (error || parser_->is_done()) return on_body(error);
    }
    stream_.expires_after(context_.bounds.body);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      self->on_body(error);
    });
  }

  void on_body(beast::error_code error) {
    give_back_room();
    if (error == http::error::body_limit) return refuse(Pipeline::body_too_long(std::move(layer_headers_)));
    if (error == beast::error::timeout || error == http::error::end_of_stream || error == asio::error::eof ||
        error == asio::error::connection_reset || error == asio::error::operation_aborted) {
      return close();
    }
    if (error) return refuse(Pipeline::body_unreadable(error.message(), std::move(layer_headers_)));
    run(std::move(parser_->get().body()));
  }

  void run(std::string body) {
    stream_.expires_never();
    context_.pipeline.body(std::move(body), std::move(layer_headers_), peer_, stream_.get_executor(),
                           [self = shared_from_this()](Answer answer) { self->write(std::move(answer), false); });
  }

  void refuse(Answer answer) { write(std::move(answer), true); }

  void give_back_room() { context_.bodies.give_back(std::exchange(room_, 0)); }

  void write(Answer answer, bool close_after) {
    close_after = close_after || !keep_alive_ || draining_;
    auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(answer.status), 11);
    for (auto& [name, value] : answer.headers) response->set(name, value);
    response->body() = std::move(answer.body);
    response->keep_alive(!close_after);
    response->prepare_payload();
    if (is_head_) response->body().clear();
    stream_.expires_after(context_.bounds.body);
    auto on_written = [self = shared_from_this(), response, close_after](beast::error_code error, std::size_t) {
      if (error) return self->close();
      if (close_after) return self->linger();
      self->read_next();
    };
    if (is_head_) {
      // The length of what GET would send, without the body itself.
      auto serializer = std::make_shared<http::response_serializer<http::string_body>>(*response);
      http::async_write_header(stream_, *serializer,
                               [serializer, on_written = std::move(on_written)](beast::error_code error,
                                                                                std::size_t n) mutable {
                                 on_written(error, n);
                               });
      return;
    }
    http::async_write(stream_, *response, std::move(on_written));
  }

  // Stops sending, then reads what the client still sends until it closes
  // or `linger_timeout` passes, so that a refusal reaches it.
  void linger() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(linger_timeout);
    buffer_.consume(buffer_.size());
    drop_rest();
  }

  void drop_rest() {
    stream_.async_read_some(buffer_.prepare(header_limit), [self = shared_from_this()](beast::error_code error,
                                                                                       std::size_t) {
      if (error) return self->close();
      self->drop_rest();
    });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  Registration registration_;
  const ServingContext& context_;
  std::string peer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::vector<HeaderField> layer_headers_;
  bool first_request_ = true;
  bool idle_ = false;
  bool draining_ = false;
  // From a whole header to the end of its answer.
  bool in_request_ = false;
  bool has_body_ = false;
  bool keep_alive_ = true;
  bool is_head_ = false;
  std::size_t room_ = 0;  // taken from the body budget for the body being read
};

}  // namespace

void serve_http1(tcp::socket socket, Registration registration, const ServingContext& context, std::string peer) {
  std::make_shared<Http1Session>(std::move(socket), std::move(registration), context, std::move(peer))->start();
}

}  // namespace mw::server
