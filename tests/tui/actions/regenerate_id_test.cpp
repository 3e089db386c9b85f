// A fresh id for a note file (the duplicate-id dialog's choice): only the id
// changes, whatever form the metadata takes and however the file is written.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tui/support/actions.hpp"
#include "core/metadata/frontmatter.hpp"
#include "tests/support/files.hpp"
#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOld = "0190a3c2-0000-7000-8000-000000000001";

class RegenerateIdTest : public AppFixture {
 protected:
  fs::path file() const { return home() / "note.md"; }
  void regenerate(const fs::path& path) {
    app->handle_action(testing::action_of(TuiActionKind::RegenerateId, {path.string()}), KeyInput::key(KeyKind::Enter));
  }
};

// `before` with every "OLD" as the old id; `after` the expected text with
// "NEW" where the fresh id goes.
struct Form {
  const char* name;
  std::string before;
  std::string after;
};

std::string with(std::string text, std::string_view marker, std::string_view id) {
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + id.size())) {
    text.replace(at, marker.size(), id);
  }
  return text;
}

TEST_F(RegenerateIdTest, OnlyTheIdChangesInEveryForm) {
  const std::string bom = "\xEF\xBB\xBF";
  const Form forms[] = {
      {"flow", "---\ntitle: T\nmarblewick: {id: \"OLD\", sync: true, enabled: true}\n---\nbody\n",
       "---\ntitle: T\nmarblewick: {id: \"NEW\", sync: true, enabled: true}\n---\nbody\n"},
      {"block", "---\nmarblewick:\n  enabled: true\n  id: OLD\n  sync: false\nother: 1\n---\n\nbody\n",
       "---\nmarblewick:\n  enabled: true\n  id: \"NEW\"\n  sync: false\nother: 1\n---\n\nbody\n"},
      // A mapping of the user's below the block keeps its own "id".
      {"nested", "---\nmarblewick:\n  extra:\n    id: mine\n  id: OLD\n---\nbody\n",
       "---\nmarblewick:\n  extra:\n    id: mine\n  id: \"NEW\"\n---\nbody\n"},
      {"comment", "<!-- marblewick: {\"enabled\":true,\"id\":\"OLD\",\"workspaces\":[\"W\"],\"sync\":false,\"alias\":\"A\"} -->\nbody\n",
       "<!-- marblewick: {\"enabled\":true,\"id\":\"NEW\",\"workspaces\":[\"W\"],\"sync\":false,\"alias\":\"A\"} -->\nbody\n"},
      // A byte-order mark and CR LF line ends stay: only the id's line changes.
      {"block, marked, CR LF", bom + "---\r\nmarblewick:\r\n  id: OLD\r\n---\r\nbody\r\nend\r\n",
       bom + "---\r\nmarblewick:\r\n  id: \"NEW\"\r\n---\r\nbody\r\nend\r\n"},
      {"comment, marked, CR LF", bom + "<!-- marblewick: {\"enabled\":true,\"id\":\"OLD\"} -->\r\nbody\r\n",
       bom + "<!-- marblewick: {\"enabled\":true,\"id\":\"NEW\",\"sync\":true} -->\r\nbody\r\n"},
  };
  make();
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    test::write_file(file(), with(form.before, "OLD", kOld));
    app->context.alert_message.reset();
    regenerate(file());
    ASSERT_FALSE(app->context.alert_message) << *app->context.alert_message;
    EXPECT_EQ(status(), "Generated new ID for " + file().string());

    const std::string after = test::read_file(file());
    auto parsed = ParsedDocument::parse(after);
    ASSERT_TRUE(parsed) << parsed.error();
    const auto id = parsed->marblewick_id();
    ASSERT_TRUE(id);
    EXPECT_NE(*id, kOld);
    ASSERT_EQ(id->size(), 36U);
    EXPECT_EQ((*id)[14], '7') << "time-ordered: " << *id;
    EXPECT_EQ(after, with(form.after, "NEW", *id));
  }
}

TEST_F(RegenerateIdTest, AFileThatCannotTakeANewIdIsLeftAsItWas) {
  struct Case {
    const char* name;
    std::string text;
    std::string alert;
  };
  const Case cases[] = {
      {"no id line", "---\nmarblewick:\n  enabled: true\n---\nbody\n",
       "Failed to regenerate ID: frontmatter: failed to update frontmatter metadata"},
      {"no metadata", "---\ntitle: T\n---\nbody\n",
       "Failed to regenerate ID: frontmatter: file does not contain marblewick metadata"},
      {"plain text", "just text\n", "Failed to regenerate ID: frontmatter: file does not contain marblewick metadata"},
      {"unclosed front matter", "---\nmarblewick:\n  id: x\nbody\n",
       "Failed to regenerate ID: frontmatter: failed to parse file: "},
  };
  make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(file(), c.text);
    regenerate(file());
    ASSERT_TRUE(app->context.alert_message);
    EXPECT_EQ(app->context.alert_message->rfind(c.alert, 0), 0U) << *app->context.alert_message;
    EXPECT_EQ(test::read_file(file()), c.text);
  }

  // A link is not followed, and a missing file is no file.
  test::write_file(home() / "target.md", "---\nmarblewick:\n  id: x\n---\n");
  fs::create_symlink(home() / "target.md", home() / "link.md");
  for (const fs::path& path : {home() / "link.md", home() / "missing.md"}) {
    SCOPED_TRACE(path.string());
    app->context.alert_message.reset();
    regenerate(path);
    ASSERT_TRUE(app->context.alert_message);
    EXPECT_EQ(app->context.alert_message->rfind("Failed to regenerate ID: ", 0), 0U) << *app->context.alert_message;
  }
  EXPECT_EQ(test::read_file(home() / "target.md"), "---\nmarblewick:\n  id: x\n---\n");
}

}  // namespace
}  // namespace mw::tui::testing
