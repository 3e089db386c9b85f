#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/metadata/frontmatter_injector.hpp"
#include "tests/mcp/support/tool_fixture.hpp"
#include "tests/support/files.hpp"

// Its own namespace: the `json` below is nlohmann's and must not hide mw::json
// from the rest of mw::mcp::tools.
namespace mw::mcp::tools::disk_files_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::ToolAnswer;

constexpr const char* known_id = "0190a3c4-0000-7000-8000-0000000000c1";

class DiskFiles : public test::ToolTest {
 protected:
  fs::path file(const fs::path& relative, std::string_view text) {
    const fs::path path = notes_ / relative;
    fs::create_directories(path.parent_path());
    test::write_file(path, text);
    return path;
  }

  std::vector<std::string> listed(const json& arguments) {
    json with_path = arguments;
    with_path["path"] = notes_.string();
    const json found = ok("discover_files", with_path);
    std::vector<std::string> paths;
    for (const json& f : found["files"]) {
      paths.push_back(fs::path(f["path"].get<std::string>()).lexically_relative(notes_).string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  std::vector<Note> root_notes() {
    return with_db([](local::LocalBackend& b) { return b.fetch_notes({.directory_id = b.root_id()}).value(); });
  }

  fs::path notes_ = home() / "notes";
};

TEST_F(DiskFiles, DiscoverListsMarkdownFilesWithHowTheyAreTracked) {
  file("plain.md", "# Plain\n");
  file("sub/front.md", std::string("---\nmarblewick:\n  enabled: true\n  id: \"") + known_id + "\"\n---\nbody\n");
  file("sub/deeper/comment.mdx", "<!-- marblewick: {\"enabled\":false,\"id\":\"abc\"} -->\nbody\n");
  file("other.txt", "not a note");
  file("node_modules/pkg/readme.md", "excluded");

  const json found = ok("discover_files", {{"path", notes_.string()}});
  EXPECT_EQ(found.size(), 3u);
  EXPECT_EQ(found["total_found"], 3);
  EXPECT_EQ(found["total_tracked"], 1);
  std::map<std::string, json> by_name;
  for (const json& f : found["files"]) by_name[fs::path(f["path"].get<std::string>()).filename()] = f;
  ASSERT_EQ(by_name.size(), 3u);
  EXPECT_EQ(by_name["front.md"], (json{{"is_tracked", true},
                                       {"path", (notes_ / "sub/front.md").string()},
                                       {"size", fs::file_size(notes_ / "sub/front.md")},
                                       {"tracking_method", "frontmatter"}}));
  EXPECT_EQ(by_name["comment.mdx"]["tracking_method"], "html_comment");
  EXPECT_EQ(by_name["comment.mdx"]["is_tracked"], false);
  EXPECT_EQ(by_name["plain.md"]["tracking_method"], "none");
  EXPECT_EQ(by_name["plain.md"]["size"], 8);
  EXPECT_TRUE(root_notes().empty());  // discovery registers nothing
}

// A copy of a tracked note's file (cp, Save As), as discovery lists it, is
// tracked as a note of its own; a notebook kept inside the folder lists
// none of its own files.
TEST_F(DiskFiles, ACopyListedByDiscoveryIsTrackedUnderAnIdOfItsOwn) {
  const fs::path original = file("original.md", "# Original\n");
  ok("track_file", {{"path", original.string()}});
  const std::string text = test::read_file(original);
  const fs::path copy = file("copy.md", text);
  file("inner/data.redb", "");
  file("inner/versions/0190a3c4-0000-7000-8000-0000000000c1/1.md", "snapshot\n");
  file("inner/notes/theirs.md", "their note\n");
  EXPECT_EQ(listed({}), (std::vector<std::string>{"copy.md", "original.md"}));

  EXPECT_EQ(ok("track_file", {{"path", copy.string()}}),
            (json{{"error_count", 0}, {"errors", json::array()}, {"migrated_count", 0}, {"success_count", 1}}));
  EXPECT_EQ(test::read_file(original), text);
  const auto id_of = [](const fs::path& path) {
    return frontmatter_injector::extract_existing_metadata(test::read_file(path)).id.value_or("");
  };
  EXPECT_NE(id_of(copy), id_of(original));
  std::set<std::string> ids;
  for (const Note& note : root_notes()) ids.insert(note.id);
  EXPECT_EQ(ids, (std::set<std::string>{id_of(original), id_of(copy)}));
}

TEST_F(DiskFiles, DiscoverPatternsAndLimit) {
  file("README.md", "r");
  file("readme-old.md", "o");
  file("docs/guide.md", "g");
  file("docs/Readme.MD", "m");
  struct Case {
    json arguments;
    std::vector<std::string> paths;
  };
  const std::vector<Case> cases = {
      {{{"pattern", "*.md"}}, {"README.md", "docs/guide.md", "readme-old.md"}},
      {{{"pattern", "readme"}}, {"README.md", "docs/Readme.MD", "readme-old.md"}},
      {{{"pattern", "README*"}}, {}},
      {{{"pattern", "*/docs/*"}}, {"docs/Readme.MD", "docs/guide.md"}},
      {{{"pattern", "[*"}}, {}},
      {{{"pattern", "guide"}}, {"docs/guide.md"}},
  };
  for (const Case& c : cases) EXPECT_EQ(listed(c.arguments), c.paths) << c.arguments.dump();

  const json two = ok("discover_files", {{"path", notes_.string()}, {"limit", 2}});
  EXPECT_EQ(two["files"].size(), 2u);
  EXPECT_EQ(two["total_found"], 4);
  EXPECT_EQ(ok("discover_files", {{"path", notes_.string()}, {"limit", 0}})["files"].size(), 1u);
  EXPECT_EQ(ok("discover_files", {{"path", notes_.string()}, {"limit", 5000}})["files"].size(), 4u);
}

TEST_F(DiskFiles, DiscoverRefusals) {
  const fs::path a_file = file("a.md", "a");
  fs::create_symlink(notes_, home() / "linked");
  struct Case {
    json arguments;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{{"path", "docs"}}, "Invalid parameters: Path must be absolute"},
      {{{"path", ""}}, "Invalid parameters: Path must be absolute"},
      {{{"path", a_file.string()}}, "Invalid parameters: Path is not a valid directory"},
      {{{"path", (notes_ / "missing").string()}}, "Invalid parameters: Path is not a valid directory"},
      {{{"path", (home() / "linked").string()}}, "Security check failed"},
      {{{"path", notes_.string()}, {"pattern", std::string(1001, 'p')}},
       "Invalid parameters: Pattern must be at most 1000 characters"},
      {{{"path", "docs"}, {"pattern", std::string(1001, 'p')}},
       "Invalid parameters: Pattern must be at most 1000 characters"},
  };
  for (const Case& c : cases) EXPECT_EQ(refused("discover_files", c.arguments), c.text) << c.arguments.dump();
  EXPECT_TRUE(ok("discover_files", {{"path", notes_.string()}, {"pattern", std::string(1000, 'p')}})["files"].empty());
  EXPECT_TRUE(call_raw("discover_files", "").text.starts_with("Serialization error: "));
  EXPECT_TRUE(call_raw("discover_files", R"({"path":"/","limit":-3})").text.starts_with("Serialization error: "));
}

TEST_F(DiskFiles, TrackRegistersAPlainFileInTheRequestedForm) {
  const fs::path path = file("Meeting Notes.md", "# Meeting\n\nbody\n");
  EXPECT_EQ(ok("track_file", {{"path", path.string()}}),
            (json{{"error_count", 0}, {"errors", json::array()}, {"migrated_count", 0}, {"success_count", 1}}));
  const std::vector<Note> notes = root_notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].name, "Meeting Notes");
  const std::string text = test::read_file(path);
  EXPECT_TRUE(text.starts_with("---\n")) << text;
  EXPECT_NE(text.find(notes[0].id), std::string::npos) << text;

  const std::string folder = with_db(
      [](local::LocalBackend& b) { return b.add_directory({.parent_id = b.root_id(), .name = "inbox"}).value().id; });
  const fs::path other = file("other.md", "other\n");
  EXPECT_EQ(ok("track_file",
               {{"path", other.string()}, {"method", "html_comment"}, {"directory_id", folder}})["success_count"],
            1);
  EXPECT_TRUE(test::read_file(other).starts_with("<!-- marblewick:")) << test::read_file(other);
  const auto in_folder =
      with_db([&](local::LocalBackend& b) { return b.fetch_notes({.directory_id = folder}).value(); });
  ASSERT_EQ(in_folder.size(), 1u);
  EXPECT_EQ(in_folder[0].name, "other");
}

TEST_F(DiskFiles, TrackKeepsACarriedIdAndReportsPerFileFailures) {
  const fs::path path = file("carried.md", std::string("---\nmarblewick:\n  id: \"") + known_id + "\"\n---\nbody\n");
  EXPECT_EQ(ok("track_file", {{"path", path.string()}, {"method", "html_comment"}}),
            (json{{"error_count", 0}, {"errors", json::array()}, {"migrated_count", 1}, {"success_count", 1}}));
  ASSERT_EQ(root_notes().size(), 1u);
  EXPECT_EQ(root_notes()[0].id, known_id);

  // A file whose comment already carries its id moves nothing.
  const fs::path commented =
      file("commented.md", "<!-- marblewick: {\"enabled\":true,\"id\":\"0190a3c4-0000-7000-8000-0000000000c2\"} -->\nbody\n");
  EXPECT_EQ(ok("track_file", {{"path", commented.string()}, {"method", "html_comment"}}),
            (json{{"error_count", 0}, {"errors", json::array()}, {"migrated_count", 0}, {"success_count", 1}}));
  ASSERT_EQ(root_notes().size(), 2u);

  // A file tracked already, tracked again in the form it uses: the note
  // exists, so the file is put back as it was.
  const fs::path tracked = file("tracked.md", "tracked\n");
  ok("track_file", {{"path", tracked.string()}});
  std::string tracked_id;
  for (const Note& n : root_notes()) {
    if (n.name == "tracked") tracked_id = n.id;
  }
  ASSERT_FALSE(tracked_id.empty());
  const std::string before = test::read_file(tracked);
  const json again = ok("track_file", {{"path", tracked.string()}, {"method", "frontmatter"}});
  EXPECT_EQ(again,
            (json{{"error_count", 1},
                  {"errors", json::array({{{"error", "Failed to register note: file already exists: note with id " +
                                                         tracked_id + " already exists"},
                                           {"path", tracked.string()}}})},
                  {"migrated_count", 0},
                  {"success_count", 0}}));
  EXPECT_EQ(test::read_file(tracked), before);
  EXPECT_EQ(root_notes().size(), 3u);
}

// An agent must not turn just any file into a note: only regular markdown
// files of at most the content limit, outside the notebook's own data.
TEST_F(DiskFiles, TrackRefusesWhatIsNoMarkdownFileOfTheUser) {
  const fs::path real = file("real.md", "text\n");
  const fs::path fifo = notes_ / "pipe.md";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(real, notes_ / "link.md");
  fs::create_directories(notes_ / "folder.md");
  const fs::path text_file = file("notes.txt", "text\n");
  const fs::path key = file("id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
  const fs::path big = file("big.md", "");
  fs::resize_file(big, 10'000'001);
  const fs::path limit = file("limit.md", "");
  fs::resize_file(limit, 10'000'000);
  const fs::path inside = data_dir() / "inside.md";
  test::write_file(inside, "secret\n");
  fs::create_symlink(data_dir(), home() / "data-link");
  const fs::path through_link = home() / "data-link" / "inside.md";
  fs::create_directories(data_dir() / "versions" / "n");
  const fs::path snapshot = data_dir() / "versions" / "n" / "1.md";
  test::write_file(snapshot, "old text\n");
  fs::create_directories(data_dir() / "notes");
  fs::create_symlink(data_dir() / "versions", data_dir() / "notes" / "versions-link");
  const fs::path out_of_notes = data_dir() / "notes" / "versions-link" / "n" / "1.md";

  struct Case {
    json arguments;
    std::string text;
  };
  const auto at = [](const fs::path& p) { return json{{"path", p.string()}}; };
  const std::vector<Case> cases = {
      {{{"path", "notes/real.md"}}, "Invalid parameters: Path must be absolute"},
      {{{"path", ""}}, "Invalid parameters: Path must be absolute"},
      {{{"path", real.string()}, {"directory_id", "d"}}, "Invalid parameters: directory_id is not a valid UUID: 'd'"},
      {at(notes_ / "missing.md"), "Invalid parameters: File does not exist: " + (notes_ / "missing.md").string()},
      {{{"path", real.string()}, {"method", "yaml"}},
       "Invalid parameters: Invalid method 'yaml'. Use 'frontmatter' or 'html_comment'."},
      {at(notes_ / "link.md"), "Security check failed"},
      {at(fifo), "Invalid parameters: Not a regular file: " + fifo.string()},
      {at("/dev/zero"), "Invalid parameters: Not a regular file: /dev/zero"},
      {at(notes_ / "folder.md"), "Invalid parameters: Not a regular file: " + (notes_ / "folder.md").string()},
      {at(text_file), "Invalid parameters: Not a markdown file (.md or .mdx): " + text_file.string()},
      {at(key), "Invalid parameters: Not a markdown file (.md or .mdx): " + key.string()},
      {at(big), "Invalid parameters: File is larger than 10000000 bytes: " + big.string()},
      {at(inside), "Invalid parameters: File is inside the Marblewick data directory: " + inside.string()},
      {at(through_link), "Invalid parameters: File is inside the Marblewick data directory: " + through_link.string()},
      {at(snapshot), "Invalid parameters: File is inside the Marblewick data directory: " + snapshot.string()},
      {at(out_of_notes), "Invalid parameters: File is inside the Marblewick data directory: " + out_of_notes.string()},
  };
  for (const Case& c : cases) EXPECT_EQ(refused("track_file", c.arguments), c.text) << c.arguments.dump();
  EXPECT_TRUE(call_raw("track_file", "").text.starts_with("Serialization error: "));
  EXPECT_TRUE(root_notes().empty());
  EXPECT_EQ(test::read_file(real), "text\n");
  EXPECT_EQ(test::read_file(inside), "secret\n");

  // The limit itself passes the checks (the registrar then reads it).
  EXPECT_FALSE(call("track_file", at(limit)).is_error);
  // An upper-case extension is a markdown file too.
  const fs::path upper = file("UPPER.MD", "upper\n");
  EXPECT_EQ(ok("track_file", at(upper))["success_count"], 1);
}

TEST_F(DiskFiles, AFileInTheNotesFolderIsTrackedLikeAnyOther) {
  fs::create_directories(data_dir() / "notes");
  const fs::path note = data_dir() / "notes" / "dropped in.md";
  test::write_file(note, "# Dropped in\n");
  const json tracked = ok("track_file", json{{"path", note.string()}});
  EXPECT_EQ(tracked["success_count"], 1) << tracked.dump();
  ASSERT_EQ(root_notes().size(), 1u);
  EXPECT_TRUE(test::read_file(note).ends_with("# Dropped in\n"));
}

// A kept conflict copy and a copy made beside a note carry the note's id,
// but neither is the note: only the file the notebook maps the id to is
// listed as tracked.
TEST_F(DiskFiles, DiscoverListsCopiesOfANoteAsNotTracked) {
  const fs::path note = file("plan.md", "# Plan\n");
  ok("track_file", {{"path", note.string()}});
  const std::string text = test::read_file(note);
  file("plan.conflict.md", text + "another program's line\n");
  file("plan.conflict.2.md", text);
  file("sub/plan copy.md", text);
  file("other.md", std::string("---\nmarblewick:\n  enabled: true\n  id: \"") + known_id + "\"\n---\nbody\n");
  file("other again.md", std::string("---\nmarblewick:\n  enabled: true\n  id: \"") + known_id + "\"\n---\nbody\n");

  const json found = ok("discover_files", {{"path", notes_.string()}});
  std::map<std::string, bool> tracked;
  for (const json& f : found["files"]) {
    tracked[fs::path(f["path"].get<std::string>()).lexically_relative(notes_).string()] = f["is_tracked"];
  }
  EXPECT_EQ(tracked, (std::map<std::string, bool>{{"plan.md", true},
                                                  {"plan.conflict.md", false},
                                                  {"plan.conflict.2.md", false},
                                                  {"sub/plan copy.md", false},
                                                  {"other.md", false},
                                                  {"other again.md", false}}));
  EXPECT_EQ(found["total_found"], 6);
  EXPECT_EQ(found["total_tracked"], 1);
}

// A note of another notebook lies in that notebook's data directory, its
// notes folder too: tracking it here is refused, so nothing here (a
// delete above all) ever rewrites it.
TEST_F(DiskFiles, TrackRefusesANoteOfAnotherNotebook) {
  const fs::path other = home() / "other notebook";
  fs::create_directories(other);
  test::write_file(other / "db.lock", "");
  const std::string theirs = std::string("---\nmarblewick:\n  enabled: true\n  id: \"") + known_id +
                             "\"\n---\ntheir note\n";
  const fs::path in_notes = other / "notes" / "theirs.md";
  const fs::path deeper = other / "notes" / "sub" / "deeper.md";
  for (const fs::path& path : {in_notes, deeper}) {
    fs::create_directories(path.parent_path());
    test::write_file(path, theirs);
    EXPECT_EQ(refused("track_file", {{"path", path.string()}}),
              "Invalid parameters: File belongs to another notebook, whose data directory is " + other.string() +
                  ": " + path.string());
    EXPECT_EQ(test::read_file(path), theirs);
  }
  EXPECT_TRUE(root_notes().empty());
  // This notebook's own notes folder is no other notebook's.
  fs::create_directories(data_dir() / "notes");
  const fs::path own = data_dir() / "notes" / "own.md";
  test::write_file(own, "# Own\n");
  EXPECT_EQ(ok("track_file", {{"path", own.string()}})["success_count"], 1);
}

}  // namespace
}  // namespace mw::mcp::tools::disk_files_test
