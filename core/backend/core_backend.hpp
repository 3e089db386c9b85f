#pragma once

// CoreBackend: the one interface through which every front end reads and
// writes the notebook, implemented by the local database, the hosted backend
// client and the proxy client.
//
// Every operation taking a request record may fail or do input and output:
// it blocks its caller and answers the request's `Result` or an `Error`,
// nothing else. The synchronous queries do no input or output and never
// fail. A back end lacking a feature still answers its operations, with the
// fixed errors or empty answers of core/backend/missing_features.hpp.
//
// Thread safety: a back end object may move between threads; callers that
// share one serialise their calls. Identifiers are passed as UUID texts.

#include <optional>
#include <string>
#include <utility>

#include "core/index/file_index_handle.hpp"
#include "core/backend/requests.hpp"
#include "core/backend/sync_job.hpp"
#include "core/error/error.hpp"

namespace mw {

class CoreBackend {
 public:
  CoreBackend() = default;
  CoreBackend(const CoreBackend&) = delete;
  CoreBackend& operator=(const CoreBackend&) = delete;
  virtual ~CoreBackend() = default;

#define MW_BODY_Required = 0;
#define MW_BODY_Default ;
#define MW_BODY_ReturnsFalse \
  { return false; }
#define MW_BODY_ReturnsSelf \
  { return *this; }
#define MW_OPERATION(Request, name, Group, Proxy, Body) \
  [[nodiscard]] virtual Result<ops::Request::Result> name(const ops::Request& request) MW_BODY_##Body
#define MW_SYNC(Return, name, Parameters, Arguments, Qualifier, Group, Body) \
  virtual Return name Parameters Qualifier MW_BODY_##Body
#include "core/backend/operations.def"
#undef MW_BODY_Required
#undef MW_BODY_Default
#undef MW_BODY_ReturnsFalse
#undef MW_BODY_ReturnsSelf

  // `as_any` answers the concrete back end, through any number of boxes.
  template <class T>
  const T* as() const {
    return dynamic_cast<const T*>(&as_any());
  }
  template <class T>
  T* as() {
    return dynamic_cast<T*>(&as_any_mut());
  }
};

}  // namespace mw
