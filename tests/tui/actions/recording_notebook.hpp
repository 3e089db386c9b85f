#pragma once

// A test::RecordingBackend behind its interface, for tests that only fill
// its answers: its bodies for every request type compile once, in
// recording_notebook.cpp, rather than in each batch that opens one.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "core/backend/core_backend.hpp"

namespace mw::tui::testing {

using RecordedAnswers = std::map<std::string_view, std::any, std::less<>>;

// The back end; `answers` is pointed at the map it answers from.
std::unique_ptr<CoreBackend> recording_notebook(RecordedAnswers*& answers);

}  // namespace mw::tui::testing
