#pragma once

// An App with a notebook in a file of a temporary directory (such a
// notebook knows this device, so registered files get their paths), and
// what the tests of files being added share.

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/eventually.hpp"
#include "tests/support/files.hpp"
#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {

class FileNotebookFixture : public AppFixture {
 protected:
  FileNotebookFixture() {
    make();
    app->handle_dispatch_action(mw::Event(EntryEvent::OpenSingleFile{(temp_.path() / "notebook.db").string()}));
    EXPECT_NE(app->store.backend(), nullptr);
    // What opening the notebook queued is not these tests' business.
    (void)take_queued();
  }

  static void write(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    test::write_file(path, text);
  }
  static std::string read(const std::filesystem::path& path) { return test::read_file(path); }

  // Waits for at least `count` queued actions and takes them.
  std::vector<TuiAction> wait_queued(std::size_t count = 1) {
    std::vector<TuiAction> got;
    EXPECT_TRUE(test::eventually([&] {
      auto more = take_queued();
      got.insert(got.end(), more.begin(), more.end());
      return got.size() >= count;
    }));
    return got;
  }
  void run(const std::vector<TuiAction>& actions) {
    for (const auto& action : actions) app->handle_action(Action::tui(action));
  }

  // The names of the notes the tree shows in its root, sorted.
  std::vector<std::string> tree_names() {
    std::vector<std::string> names;
    auto notebook = app->store.get_inner();
    if (!notebook || !(*notebook)->root.children) return names;
    for (const auto& note : (*notebook)->root.children->notes) names.push_back(note.name);
    std::ranges::sort(names);
    return names;
  }
};

}  // namespace mw::tui::testing
