#pragma once

// What a view gets back from the application state: the value, or the
// application's one error, whichever service failed.

#include <QCoro/QCoroTask>

#include <expected>

#include "desktop/models/error.hpp"

namespace mw::state {

template <class T>
using ProviderResult = std::expected<T, models::MarblewickError>;

template <class T>
using ProviderTask = QCoro::Task<ProviderResult<T>>;

}  // namespace mw::state
