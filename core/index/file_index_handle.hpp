#pragma once

// The index of tracked files by path and by note id, as back ends receive
// it: a shared handle to the guarded index. The index itself is built with
// the file watcher; the back-end interface only passes it on.

#include <memory>

#include "core/platform/guarded.hpp"

namespace mw {

class FileIndex;

// Absent (null) when a back end has no index.
using FileIndexHandle = std::shared_ptr<platform::Guarded<FileIndex>>;

}  // namespace mw
