#pragma once

// What the cloud services build their requests from: a request is a
// function of the configured client, run on the network worker by
// `SupabaseClientManager::on_client`; these make the common ones.

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/data/json/json.hpp"
#include "core/error/error.hpp"
#include "core/net/http_client.hpp"
#include "core/supabase/client.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/rows.hpp"

namespace mw::services {

template <class T>
using Request = std::function<CloudResult<T>(supabase::SupabaseClient&)>;

// A request that fails with `failure` without being sent.
template <class T>
Request<T> refused(CloudFailure failure) {
  return
      [failure = std::move(failure)](supabase::SupabaseClient&) -> CloudResult<T> { return std::unexpected(failure); };
}

template <class T>
Request<T> refused(const Error& error) {
  return refused<T>(CloudFailure::of(error));
}

// An operation for the manager's wrappers that sends `request` on every
// run, with the client of that moment.
template <class T>
SupabaseClientManager::Operation<T> sent_each_run(SupabaseClientManager& manager, Request<T> request) {
  return [&manager, request = std::move(request)]() { return manager.on_client<T>(request); };
}

// What `request` reads, converted by `convert` on the worker, so that no
// row record waits in a coroutine's frame.
template <class From, class To>
Request<To> converted(Request<From> request, std::function<To(From&&)> convert) {
  return [request = std::move(request),
          convert = std::move(convert)](supabase::SupabaseClient& client) -> CloudResult<To> {
    auto read = request(client);
    if (!read) return std::unexpected(std::move(read.error()));
    return convert(std::move(*read));
  };
}

// The reply of a request whose answer is not read.
inline CloudResult<void> done(Result<net::HttpResponse> reply) {
  auto answered = reply_of(std::move(reply));
  if (!answered) return std::unexpected(std::move(answered.error()));
  return {};
}

// The one JSON value a reply holds, as `T`; `what` names it in a failure.
template <class T>
CloudResult<T> answer_of(Result<net::HttpResponse> reply, std::string_view what) {
  auto answered = reply_of(std::move(reply));
  if (!answered) return std::unexpected(std::move(answered.error()));
  auto value = json::read<T>(answered->body.expose());
  if (!value) return std::unexpected(unreadable_rows(what, value.error().brief()));
  return std::move(*value);
}

}  // namespace mw::services
