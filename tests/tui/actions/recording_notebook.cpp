/*
 * Builds a recording back end behind its interface; `answers` points into it and dies with it.
 */
#include "tests/tui/actions/recording_notebook.hpp"

#include "tests/support/recording_backend.hpp"

namespace mw::tui::testing {

std::unique_ptr<CoreBackend> recording_notebook(RecordedAnswers*& answers) {
  auto made = std::make_unique<test::RecordingBackend>();
  answers = &made->answers;
  return made;
}

}  // namespace mw::tui::testing
