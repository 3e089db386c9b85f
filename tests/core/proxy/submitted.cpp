/*
 * Moves the caller's request and callback into ProxyExecutor::submit, so the caller must not read
 * the request afterwards.
 */
#include "tests/core/proxy/submitted.hpp"

#include <utility>

namespace mw::test {

std::optional<proxy::ProxyExecutor::Ticket> submit(proxy::ProxyExecutor& executor, proxy::ProxyRequest&& request,
                                                   proxy::ProxyExecutor::Done done) {
  return executor.submit(std::move(request), std::move(done));
}

}  // namespace mw::test
