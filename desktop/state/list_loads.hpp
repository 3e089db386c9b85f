#pragma once

// The published lists read again from the core: what the parts that change
// the notebook, or learn that another device did, ask of the state that
// publishes them. A load's failure is its result.

#include <QCoro/QCoroTask>

#include "desktop/bridge/call_error.hpp"

namespace mw::state {

class ListLoads {
 public:
  // The root and the tree, published only when they changed.
  virtual QCoro::Task<bridge::CoreResult<void>> load_tree() = 0;
  virtual QCoro::Task<bridge::CoreResult<void>> load_tags() = 0;
  // The workspaces, and the index of them.
  virtual QCoro::Task<bridge::CoreResult<void>> load_workspaces() = 0;

 protected:
  ~ListLoads() = default;
};

}  // namespace mw::state
