#pragma once

// The small steps the providers share: a core call's result as the views'
// result, and the error of a state that went away during a call.

#include <expected>
#include <utility>

#include "desktop/bridge/call_error.hpp"
#include "desktop/bridge/convert/error.hpp"
#include "desktop/services/cloud_failure.hpp"
#include "desktop/state/providers/provider_result.hpp"

namespace mw::state {

// The application closed the state while a call was waiting.
[[nodiscard]] inline models::MarblewickError state_gone() {
  return models::MarblewickError{models::MarblewickErrorKind::internal, "the application state is gone"};
}

[[nodiscard]] inline models::MarblewickError provider_error(const bridge::CallError& error) {
  return bridge::to_model(error);
}
[[nodiscard]] inline models::MarblewickError provider_error(const services::CloudFailure& failure) {
  return failure.to_error();
}

// A core call's or a cloud service's result, its value kept as it is.
template <class T, class E>
[[nodiscard]] ProviderResult<T> provider_result(std::expected<T, E> result) {
  if (!result) return std::unexpected(provider_error(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace mw::state
