#include "core/proxy/proxy_executor.hpp"

#include <optional>
#include <utility>

namespace mw::proxy {

// Out of line: moving a request (a variant of every request record) is
// hundreds of megabytes of compiling in each includer.
std::optional<ProxyExecutor::Ticket> ProxyExecutor::submit(ProxyRequest request, Done done) {
  return thread_.post([this, request = std::move(request), done = std::move(done)]() mutable {
    done(server_.handle(std::move(request)));
  });
}

}  // namespace mw::proxy
