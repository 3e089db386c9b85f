// The served notebook holds what clients send to the notebook's own rules:
// a note added over the wire gets its file in the notes folder.
// Requests go through the real dispatcher onto a single-file notebook in a
// temporary directory.

#include "server/served_notebook.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "core/local/db.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/proxy/proxy_server.hpp"
#include "core/sync/served_sync.hpp"
#include "tests/support/files.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::server {
namespace {

namespace fs = std::filesystem;
using proxy::ProxyRequest;
using proxy::ProxyResponse;
using test::read_file;
using test::write_file;

// A single-file notebook in `nb/`, served; beside it a project whose
// marblewick.toml configures `projects` (relative) and `tracked` (absolute),
// a file that is none of the notebook's, and a link out of a root.
class Served {
 public:
  // `roots`: the configured roots' TOML array items.
  explicit Served(bool in_memory = false, const std::string& roots = "\"projects\"") {
    fs::create_directories(dir_ / "projects");
    fs::create_directories(dir_ / "tracked");
    fs::create_directories(dir_ / "outside");
    fs::create_directories(dir_ / "config");
    write_file(dir_ / "marblewick.toml", "version = 1\n[settings]\nroots = [" + roots + "]\ntracked_directories = [\"" +
                                             (dir_ / "tracked").string() + "\"]\n");
    write_file(dir_ / "secret.txt", "top secret\n");
    write_file(dir_ / "projects" / "idea.md", "an idea of the user's\n");
    write_file(dir_ / "config" / "device-token", "the device's token\n");
    fs::create_directory_symlink(dir_ / "outside", dir_ / "projects" / "linked");

    const local::DbContext context{.paths = test::user_paths(dir_ / "home", dir_ / "config")};
    auto db = in_memory ? local::Db::memory(context) : local::Db::single_file((dir_ / "nb" / "notes.redb").string(), context);
    if (!db) {
      ADD_FAILURE() << db.error();
      return;
    }
    auto notebook = std::make_unique<ServedNotebook>(std::make_unique<local::LocalBackend>(std::move(*db)));
    notebook_ = notebook.get();
    server_.emplace(std::move(notebook), served_sync_steps());
  }

  const fs::path& dir() const { return dir_.path(); }
  ServedNotebook& notebook() { return *notebook_; }

  ProxyResponse handle(ProxyRequest::Variant request) {
    if (!server_) return {ProxyResponse::Err{"the notebook did not open"}};
    return server_->handle({std::move(request)});
  }

  // The value of an `Ok` answer of kind K; a failed test otherwise.
  template <class K>
  typename K::Value ok(ProxyRequest::Variant request) {
    const ProxyResponse answer = handle(std::move(request));
    const auto* success = std::get_if<ProxyResponse::Ok>(&answer.outcome);
    if (success == nullptr || !success->payload.holds<K>()) {
      ADD_FAILURE() << "no answer of the expected kind";
      return {};
    }
    return *success->payload.get_if<K>();
  }

  std::string device() { return ok<proxy::result::OptionalDeviceId>(proxy::CurrentDeviceId{}).value_or(""); }
  Note add_note(std::string name) {
    return ok<proxy::result::Note>(ops::AddNote{.directory_id = notebook_->root_id(), .name = std::move(name)});
  }

 private:
  test::TempDir dir_;
  test::ScopedEnv home_{"HOME", (dir_ / "home").string()};
  test::ScopedEnv config_{"MARBLEWICK_CONFIG_DIR", (dir_ / "config").string()};
  ServedNotebook* notebook_ = nullptr;
  std::optional<proxy::ProxyServer> server_;
};

const ProxyResponse unit{ProxyResponse::Ok{proxy::ResultPayload{proxy::result::Unit{}}}};

TEST(ServedNotebook, ANoteAddedOverTheWireGetsItsOwnFileNeverOverAnother) {
  Served served;
  fs::create_directories(served.dir() / "nb" / "notes");
  write_file(served.dir() / "nb" / "notes" / "plan.md", "the user's own plan\n");

  const Note note = served.add_note("plan");
  const fs::path file = served.dir() / "nb" / "notes" / "plan-2.md";
  EXPECT_EQ(read_file(served.dir() / "nb" / "notes" / "plan.md"), "the user's own plan\n");
  auto document = ParsedDocument::parse(read_file(file));
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->marblewick_id(), std::optional(note.id));
  EXPECT_EQ(served.ok<proxy::result::OptionalPath>(ops::FetchNotePath{.device_id = served.device(), .note_id = note.id}),
            std::optional(file.string()));

  EXPECT_EQ(served.handle(ops::UpdateNoteContent{.note_id = note.id, .content = "# Plan\n"}), unit);
  EXPECT_EQ(read_file(file), "# Plan\n");
  EXPECT_EQ(served.ok<proxy::result::Text>(ops::FetchNoteContent{.note_id = note.id}), "# Plan\n");
}

}  // namespace
}  // namespace mw::server
