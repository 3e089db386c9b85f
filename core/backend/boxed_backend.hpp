#pragma once

// An owning, type-erased handle to one back end of any kind, itself a
// CoreBackend: every operation is forwarded unchanged to the owned back end,
// and its answer or error comes back unchanged. `as_any` answers the owned
// back end, so a box inside a box still reaches the concrete type. A back
// end that changes a few operations of another derives from it and
// overrides just those.

#include <memory>

#include "core/backend/core_backend.hpp"

namespace mw {

class BoxedBackend : public CoreBackend {
 public:
  // Precondition: `inner` is not null.
  explicit BoxedBackend(std::unique_ptr<CoreBackend> inner) noexcept : inner_(std::move(inner)) {}

  template <class T, class... Args>
  static BoxedBackend make(Args&&... args) {
    return BoxedBackend(std::make_unique<T>(std::forward<Args>(args)...));
  }

  CoreBackend& inner() noexcept { return *inner_; }
  const CoreBackend& inner() const noexcept { return *inner_; }

#define MW_OPERATION(Request, name, Group, Proxy, Body)                                \
  [[nodiscard]] Result<ops::Request::Result> name(const ops::Request& request) override { \
    return inner_->name(request);                                                      \
  }
#define MW_SYNC(Return, name, Parameters, Arguments, Qualifier, Group, Body) \
  Return name Parameters Qualifier override { return inner_->name Arguments; }
#include "core/backend/operations.def"

 private:
  std::unique_ptr<CoreBackend> inner_;
};

}  // namespace mw
