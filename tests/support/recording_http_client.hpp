#pragma once

// An HttpClient for tests of callers: it records every request it is given
// and answers with scripted responses or transport errors instead of
// sending anything.
//
//   test::RecordingHttpClient http;
//   http.answer({.status = 200, .body = R"({"Ok":"Unit"})"});
//   http.fail(Error::network(HttpError{.code = 7, .message = "refused"}));
//   ... code under test calls http.send(...) ...
//   EXPECT_EQ(http.sent()[0].header("Authorization"), "Bearer t0k");
//
// Answers are given out in the order they were queued; once the queue is
// empty, every request is answered "404" with no body. A successful body
// goes to the request's body sink, when it has one, in one chunk. A request whose stop
// was requested is recorded and fails "request cancelled", as the real
// client's does. Nothing here checks
// the URL: the fake shows what the caller sends, including whatever its own
// checks let through. Safe to use from several threads.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/net/http_client.hpp"

namespace mw::test {

class RecordingHttpClient final : public net::HttpClient {
 public:
  // One request as sent; secrets in clear, for the test to compare.
  struct Sent {
    std::string method;
    std::string url;
    security::UrlSource url_source = security::UrlSource::Received;
    bool credentials = false;
    std::vector<std::string> headers;  // whole lines, "Name: value"
    std::string body;
    net::HttpLimits limits;

    // The value of the first header line named `name` (compared ignoring
    // ASCII case), or none.
    std::optional<std::string> header(std::string_view name) const {
      for (const std::string& line : headers) {
        if (!header_named(line, name)) continue;
        std::string_view value = std::string_view(line).substr(name.size() + 1);
        while (value.starts_with(' ')) value.remove_prefix(1);
        return std::string(value);
      }
      return std::nullopt;
    }
    std::size_t header_count(std::string_view name) const {
      std::size_t count = 0;
      for (const std::string& line : headers) count += header_named(line, name) ? 1 : 0;
      return count;
    }

   private:
    static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
    static bool header_named(std::string_view line, std::string_view name) {
      if (line.size() <= name.size() || line[name.size()] != ':') return false;
      for (std::size_t i = 0; i < name.size(); ++i) {
        if (lower(line[i]) != lower(name[i])) return false;
      }
      return true;
    }
  };

  // A response to hand out once; its body is given in clear.
  struct Answer {
    long status = 200;
    std::string body;
    std::string content_type = "application/json";
    // Header fields besides Content-Type, in order.
    std::vector<std::pair<std::string, std::string>> headers;
  };

  void answer(Answer answer) {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, std::string>> headers;
    if (!answer.content_type.empty()) headers.emplace_back("Content-Type", answer.content_type);
    headers.insert(headers.end(), answer.headers.begin(), answer.headers.end());
    answers_.emplace_back(net::HttpResponse{.status = answer.status,
                                            .content_type = std::move(answer.content_type),
                                            .headers = std::move(headers),
                                            .body = SecretString(answer.body)});
  }
  void fail(Error error) {
    std::lock_guard lock(mutex_);
    answers_.emplace_back(std::unexpected(std::move(error)));
  }

  [[nodiscard]] Result<net::HttpResponse> send(const net::HttpRequest& request) override {
    std::lock_guard lock(mutex_);
    Sent sent{.method = request.method,
              .url = request.url,
              .url_source = request.url_source,
              .credentials = request.credentials,
              .body = std::string(request.body.expose()),
              .limits = request.limits};
    for (const SecretString& line : request.headers) sent.headers.emplace_back(line.expose());
    sent_.push_back(std::move(sent));
    if (request.stop.stop_requested()) {
      return std::unexpected(Error::network(HttpError{.code = 42, .message = "request cancelled"}));
    }
    if (answers_.empty()) return net::HttpResponse{.status = 404};
    auto next = std::move(answers_.front());
    answers_.pop_front();
    if (!next) return next;
    return net::deliver_body(request, std::move(*next));
  }

  // Every request so far, in order (a copy).
  std::vector<Sent> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<Result<net::HttpResponse>> answers_;
  std::vector<Sent> sent_;
};

}  // namespace mw::test
