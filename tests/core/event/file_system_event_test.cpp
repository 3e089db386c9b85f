// Text forms of file-system events and the watcher's mapping of change kinds.

#include "core/event/file_system_event.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace mw {
namespace {

using Fs = FileSystemEvent;

// Each case goes through both text() and the fmt formatter, so the two must keep giving the same
// string.
TEST(FileSystemEventTest, TextFormNamesTheVariantAndItsFields) {
  struct Case {
    FileSystemEvent event;
    std::string text;
  };
  // In the raw strings a backslash stands for itself, so the Error case expects a quote and a
  // newline in the message to come out as two-character escapes on one line. The Modified case is
  // an ordinary literal because it must spell EF BF BD, the UTF-8 bytes of U+FFFD, which replace
  // the lone FF.
  const Case cases[] = {
      {Fs::Created{"/a.md"}, R"(Created { path: "/a.md" })"},
      {Fs::Renamed{"/a.md", "/b/a.md"}, R"(Renamed { from: "/a.md", to: "/b/a.md" })"},
      {Fs::DirectoryRenamed{"/d", "/e"}, R"(DirectoryRenamed { from: "/d", to: "/e" })"},
      {Fs::ConfigRemoved{"/p/marblewick.toml"}, R"(ConfigRemoved { path: "/p/marblewick.toml" })"},
      {Fs::Error{"queue \"full\"\n"}, R"(Error { message: "queue \"full\"\n" })"},
      // Bytes that are not UTF-8 must not reach a log line raw.
      {Fs::Modified{std::string("/x\xff.md")}, "Modified { path: \"/x\xEF\xBF\xBD.md\" }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.event.text(), c.text);
    EXPECT_EQ(fmt::format("{}", c.event), c.text);
  }
}

TEST(FileSystemEventTest, ChangeKindsMapToEvents) {
  const std::filesystem::path note = "/notes/a.md";
  const std::filesystem::path config = "/notes/marblewick.toml";
  // An empty optional means the change yields no event for that path.
  struct Case {
    ChangeKind kind;
    std::optional<FileSystemEvent> for_note;
    std::optional<FileSystemEvent> for_config;
  };
  // The configuration path answers to Create and all four Modify kinds, while the note answers to
  // only ModifyData among the latter.
  const Case cases[] = {
      {ChangeKind::Create, Fs::Created{note}, Fs::ConfigChanged{config}},
      {ChangeKind::ModifyData, Fs::Modified{note}, Fs::ConfigChanged{config}},
      {ChangeKind::ModifyMetadata, std::nullopt, Fs::ConfigChanged{config}},
      {ChangeKind::ModifyName, std::nullopt, Fs::ConfigChanged{config}},
      {ChangeKind::ModifyOther, std::nullopt, Fs::ConfigChanged{config}},
      {ChangeKind::Remove, Fs::Removed{note}, Fs::ConfigRemoved{config}},
      {ChangeKind::Access, std::nullopt, std::nullopt},
      {ChangeKind::Other, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(event_for_change(c.kind, note), c.for_note);
    EXPECT_EQ(event_for_change(c.kind, config), c.for_config);
  }
}

TEST(FileSystemEventTest, OnlyTheExactFileNameIsTheConfiguration) {
  // The paths differ from the configured name by case, suffix, prefix, or by having it as a
  // directory, so the whole last component must match.
  for (const char* path : {"/p/Marblewick.toml", "/p/marblewick.toml.bak", "/p/my-marblewick.toml",
                           "/p/marblewick.toml/inner.md", "/p/marblewick.toml~"}) {
    SCOPED_TRACE(path);
    // Both kinds are tried because the configuration has a separate event for each, ConfigChanged
    // and ConfigRemoved.
    EXPECT_EQ(event_for_change(ChangeKind::ModifyData, path), FileSystemEvent(Fs::Modified{path}));
    EXPECT_EQ(event_for_change(ChangeKind::Remove, path), FileSystemEvent(Fs::Removed{path}));
  }
  // A relative path names the file just as well.
  EXPECT_EQ(event_for_change(ChangeKind::Create, "marblewick.toml"),
            FileSystemEvent(Fs::ConfigChanged{"marblewick.toml"}));
}

}  // namespace
}  // namespace mw
