#pragma once

// ProxyExecutor::submit takes its request by value, so each call compiles a
// move of the request variant of a hundred alternatives, a few hundred MB.
// Here the call is compiled once, in submitted.cpp, and the tests hand the
// request over by reference.

#include <optional>

#include "core/proxy/proxy_executor.hpp"

namespace mw::test {

std::optional<proxy::ProxyExecutor::Ticket> submit(proxy::ProxyExecutor& executor, proxy::ProxyRequest&& request,
                                                   proxy::ProxyExecutor::Done done);

}  // namespace mw::test
