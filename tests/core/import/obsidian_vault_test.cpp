/*
 * Checks when a folder counts as a vault, which files a walk of it lists, and what is drawn from a
 * note's text: links, embeds, flags and a preview. The fixture tests build a small tree in a
 * temporary folder and then call detect_vault or walk_vault on it. The two follow different rules:
 * detection counts symbolic links to files and folders, while the walk leaves them out. The text
 * functions are tested on plain strings, without the disk. They work on raw text, so links inside
 * code are included, whereas conversion passes over them.
 */
#include "core/import/obsidian/vault.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/core/import/sample_vault.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::obsidian {
namespace {

namespace fs = std::filesystem;
using mw::test::write_file;

// GoogleTest builds a new fixture for each test, so each one starts with a vault that holds
// nothing but its marker folder.
class ObsidianVaultTest : public ::testing::Test {
 protected:
  // Creates the vault folder along with the marker inside it. Without the marker, detect_vault
  // would report the folder as no vault.
  ObsidianVaultTest() { fs::create_directories(vault_ / ".obsidian"); }

  // The relative paths the walk lists with the front ends' settings.
  std::vector<std::string> listed(const ScanOptions& options = ScanOptions::front_end_defaults()) {
    auto files = walk_vault(vault_, options);
    EXPECT_TRUE(files);
    std::vector<std::string> out;
    // Keeps the order of the walk, so comparing with a Listing checks the sorting as well as the
    // selection.
    for (const ObsidianFile& file : *files) out.push_back(file.relative_path.string());
    return out;
  }

  // Creates missing parent folders first, so a test can write "drafts/deep/y.md" in one call.
  // Writing straight to vault_ is enough where the folder already exists.
  void file(const fs::path& relative, std::string_view content = "text") {
    fs::create_directories((vault_ / relative).parent_path());
    write_file(vault_ / relative, content);
  }

  mw::test::TempDir temp_;
  // Must be declared after temp_, because members are initialised in declaration order and this
  // path is built from it. Being one level down leaves room beside the vault for files and folders
  // that are outside it.
  const fs::path vault_ = temp_ / "vault";
};

using Listing = std::vector<std::string>;

// ---- detection -------------------------------------------------------------------

TEST_F(ObsidianVaultTest, DetectionReportsWhyAFolderIsNoVault) {
  // Being no vault is an ordinary answer, not a failed call: the result holds a value, with
  // is_valid false and the reason in error. The ASSERT_TRUE inside leaves just the lambda, so the
  // later cases still run.
  const auto expect_invalid = [](const fs::path& path, const char* error) {
    auto info = detect_vault(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, (VaultInfo{.path = path, .is_valid = false, .error = std::string(error)}));
  };
  expect_invalid(temp_ / "missing", "Path does not exist");
  write_file(temp_ / "file.md", "x");
  expect_invalid(temp_ / "file.md", "Path is not a directory");
  fs::create_directory(temp_ / "plain");
  expect_invalid(temp_ / "plain", "No .obsidian folder found - not an Obsidian vault");
  // The marker has to be a folder; a plain file named .obsidian does not make a vault.
  fs::create_directory(temp_ / "marker-file");
  write_file(temp_ / "marker-file" / ".obsidian", "");
  expect_invalid(temp_ / "marker-file", "No .obsidian folder found - not an Obsidian vault");
}

TEST_F(ObsidianVaultTest, DetectionCountsMarkdownFilesAndFoldersWithoutDotNames) {
  auto empty = detect_vault(vault_);
  ASSERT_TRUE(empty);
  // The counts stay at their defaults, so the .obsidian folder itself is not counted.
  EXPECT_EQ(*empty, (VaultInfo{.path = vault_, .is_valid = true}));

  file("A.md");
  file("b/C.MDX");
  file("b/d.txt");
  file(".trash/e.md");
  file(".obsidian/app.json");
  auto info = detect_vault(vault_);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->is_valid);
  // A.md and b/C.MDX count, as the extension is compared without regard to case. The text file
  // does not, nor does the note in .trash. The one folder is b, since names starting with a dot
  // are neither counted nor entered.
  EXPECT_EQ(info->file_count, 2u);
  EXPECT_EQ(info->folder_count, 1u);
  EXPECT_FALSE(info->error);
}

TEST_F(ObsidianVaultTest, CountingFollowsFolderLinksButNeverIntoALoop) {
  file("a/one.md");
  file("a/b/two.md");
  // This link and the next lead back to folders above them. Following them without remembering the
  // folders already visited would go round the same notes again and again, through
  // a/b/up-to-vault/a/b and so on.
  fs::create_directory_symlink(vault_, vault_ / "a" / "b" / "up-to-vault");
  fs::create_directory_symlink(vault_ / "a", vault_ / "a" / "b" / "up-to-a");
  // A relative link target is resolved from the folder that holds the link, so "." here means a,
  // not the working directory.
  fs::create_directory_symlink(".", vault_ / "a" / "self");
  // A link to a folder outside the vault is followed.
  fs::create_directories(temp_ / "outside");
  write_file(temp_ / "outside" / "three.md", "x");
  fs::create_directory_symlink(temp_ / "outside", vault_ / "linked");
  // A link to a file is counted like the file.
  fs::create_symlink(vault_ / "a" / "one.md", vault_ / "alias.md");

  auto info = detect_vault(vault_);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->is_valid);
  // one, two, three and the file link; each folder's files once.
  EXPECT_EQ(info->file_count, 4u);
  // a, a/b, linked, and the three link paths that lead back.
  EXPECT_EQ(info->folder_count, 6u);
}

// ---- the walk ---------------------------------------------------------------------

TEST_F(ObsidianVaultTest, TheWalkListsWhatTheFrontEndsImport) {
  file("notes/a.md");
  file(".obsidian/x.md");
  file("folder/.hidden.md");
  file(".trash/t.md");
  file("a.MD");
  file("b.txt");
  file("c.mdx");
  // The bytes FF and FE cannot occur in UTF-8, so the file is left out for its content although
  // its name matches.
  file("binary.md", "\xFF\xFE not text");
  // Links are skipped whether they lead to a file or a folder, even when the link's own name ends
  // in ".md". The target notes/a.md is therefore listed once, under its real path.
  fs::create_symlink(vault_ / "notes" / "a.md", vault_ / "link.md");
  fs::create_directory_symlink(vault_ / "notes", vault_ / "linked-folder.md");
  EXPECT_EQ(listed(), (Listing{"a.MD", "c.mdx", "notes/a.md"}));
}

TEST_F(ObsidianVaultTest, TheSizeLimitIsInclusive) {
  // The limit is 10 * 1024 * 1024 = 10485760 bytes. A file of that size is listed and one byte
  // more is too many.
  file("exact.md", std::string(10'485'760, 'x'));
  file("over.md", std::string(10'485'761, 'x'));
  EXPECT_EQ(listed(), (Listing{"exact.md"}));
}

TEST_F(ObsidianVaultTest, TheListIsSortedByComponentsAndBytes) {
  file("a.md");
  file("a/b.md");
  file("B.md");
  file("a b.md");
  // Paths are compared folder by folder. The first component "a" is a prefix of "a b.md" and so
  // comes before it, and a space (0x20) sorts before a dot (0x2E). Compared as whole strings,
  // "a/b.md" would come last, as the slash is 0x2F. Capitals sort before small letters by byte
  // value.
  EXPECT_EQ(listed(), (Listing{"B.md", "a/b.md", "a b.md", "a.md"}));
}

TEST_F(ObsidianVaultTest, ExcludePatternsMatchTheRelativePathAndInvalidOnesAreDropped) {
  file("drafts/x.md");
  file("drafts/deep/y.md");
  file("dir/secret.md");
  file("kept.md");
  ScanOptions options = ScanOptions::front_end_defaults();
  options.exclude_patterns = {"drafts/**", "***", "[unclosed", "*secret*"};
  EXPECT_EQ(listed(options), (Listing{"kept.md"}));
}

TEST_F(ObsidianVaultTest, ExtensionsDecideWhatIsListed) {
  file("README");
  file("note.");
  file("a.md");
  ScanOptions options = ScanOptions::front_end_defaults();
  // An empty list means that no file matches, not that the filter is off.
  options.extensions = {};
  EXPECT_EQ(listed(options), Listing{});
  // An empty extension stands for names without one, and a name that ends in a bare dot counts as
  // such.
  options.extensions = {""};
  EXPECT_EQ(listed(options), (Listing{"README", "note."}));
  // Extensions are given without the dot, and case is ignored on this side too.
  options.extensions = {"MD"};
  EXPECT_EQ(listed(options), (Listing{"a.md"}));
}

TEST_F(ObsidianVaultTest, IgnoreFilesApplyAndGitignoreOnlyInsideARepository) {
  file("kept.md");
  file("git-ignored.md");
  file("ignored.md");
  write_file(vault_ / ".gitignore", "git-ignored.md\n");
  write_file(vault_ / ".ignore", "ignored.md\n");
  EXPECT_EQ(listed(), (Listing{"git-ignored.md", "kept.md"}));
  // An empty .git folder is enough for .gitignore to take effect. The .ignore file already applied
  // before it existed.
  fs::create_directory(vault_ / ".git");
  EXPECT_EQ(listed(), (Listing{"kept.md"}));
}

TEST_F(ObsidianVaultTest, EachFileCarriesItsCountsFlagsAndPreview) {
  // The flags do not depend on position: the callout mark stands in the middle of a line, and the
  // "marblewick:" key is in the body, not in the front matter. The links are "[[a]]" and
  // "[[e|f]]", the embeds "![[b.png]]" and "![[d]]".
  file("n.md", "---\ntitle: x\n---\n\n# Hello world\n[[a]] and ![[b.png]] %%c%% > [!tip] marblewick: ![[d]] [[e|f]]");
  auto files = walk_vault(vault_, ScanOptions::front_end_defaults());
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 1u);
  const ObsidianFile& f = (*files)[0];
  EXPECT_EQ(f.path, vault_ / "n.md");
  EXPECT_EQ(f.relative_path, fs::path("n.md"));
  EXPECT_EQ(f.size_bytes, fs::file_size(vault_ / "n.md"));
  EXPECT_EQ(f.wiki_link_count, 2u);
  EXPECT_EQ(f.embed_count, 2u);
  EXPECT_TRUE(f.has_comments);
  EXPECT_TRUE(f.has_callouts);
  EXPECT_TRUE(f.has_marblewick_meta);
  EXPECT_TRUE(f.preview.starts_with("Hello world\n[[a]]")) << f.preview;
}

// ---- previews ----------------------------------------------------------------------

TEST(ObsidianPreviewTest, FrontMatterAndTheFirstHeadingMarkAreSkipped) {
  EXPECT_EQ(make_preview("---\ntitle: x\n---\n\n# Hello world", 200), "Hello world");
  EXPECT_EQ(make_preview("---\r\ntitle: x\r\n---\r\n\r\n## Hi", 200), "Hi");
  // Front matter that is never closed is ordinary text and is kept whole.
  EXPECT_EQ(make_preview("---\nkey: 1\n", 200), "---\nkey: 1\n");
  EXPECT_EQ(make_preview("  \n ### \t Title", 200), "Title");
  // At least one line must stand between the two markers for the block to count as front matter.
  // The next case has one and is skipped, even though its line endings are mixed.
  EXPECT_EQ(make_preview("---\n---   \r\nbody", 200), "---\n---   \r\nbody");
  EXPECT_EQ(make_preview("---\nx\n---\r\n\nbody", 200), "body");
}

TEST(ObsidianPreviewTest, ALongTextIsCutAtItsLastSpacePastTheMiddle) {
  std::string text(300, 'a');
  // Position 150 is past the middle of the limit, 200 / 2 = 100, so the text is cut there and the
  // space is dropped. A space at 90 or at exactly 100 is too early, and the cut falls at 200
  // characters. The dots are added on top of the limit.
  text[150] = ' ';
  EXPECT_EQ(make_preview(text, 200), text.substr(0, 150) + "...");
  std::string early(300, 'a');
  early[90] = ' ';
  EXPECT_EQ(make_preview(early, 200), early.substr(0, 200) + "...");
  std::string middle(300, 'a');
  middle[100] = ' ';  // not past the middle
  EXPECT_EQ(make_preview(middle, 200), middle.substr(0, 200) + "...");
  // A text as long as the limit is returned whole, without dots.
  EXPECT_EQ(make_preview(std::string(200, 'a'), 200), std::string(200, 'a'));
}

TEST(ObsidianPreviewTest, LengthCountsCharactersNotBytes) {
  std::string text;
  // Each character takes two bytes, so the text is 10 bytes long but fits a limit of 5. With a
  // limit of 3 the cut falls after 6 bytes, between characters.
  for (int i = 0; i < 5; ++i) text += "\xC3\xA9";
  EXPECT_EQ(make_preview(text, 5), text);
  EXPECT_EQ(make_preview(text, 3), "\xC3\xA9\xC3\xA9\xC3\xA9...");
  EXPECT_EQ(make_preview("text", 0), "...");
  EXPECT_EQ(make_preview("", 0), "");
}

// ---- links and embeds ------------------------------------------------------------

TEST(ObsidianLinksTest, EmbedsAreNotWikiLinks) {
  EXPECT_EQ(extract_wiki_links("![[img.png]]").size(), 0u);
  EXPECT_EQ(extract_embeds("![[img.png]]").size(), 1u);
  EXPECT_EQ(extract_wiki_links("[[a]] and ![[b]]").size(), 1u);
  EXPECT_EQ(extract_embeds("[[a]] and ![[b]]").size(), 1u);
  // Code is not excluded.
  EXPECT_EQ(extract_wiki_links("`[[a]]`\n```\n[[b]]\n```").size(), 2u);
}

TEST(ObsidianLinksTest, TargetHeadingAndAliasAreTrimmedParts) {
  // Expects exactly one link, and returns an empty WikiLink when there is none, so the checks that
  // follow fail without indexing an empty vector.
  const auto one = [](std::string_view text) {
    auto links = extract_wiki_links(text);
    EXPECT_EQ(links.size(), 1u) << text;
    return links.empty() ? WikiLink{} : links[0];
  };
  EXPECT_EQ(one("[[]]"), (WikiLink{.raw = "[[]]", .target = ""}));
  EXPECT_EQ(one("[[ Note | Alias ]]"), (WikiLink{.raw = "[[ Note | Alias ]]", .target = "Note", .alias = "Alias"}));
  // The first pipe splits target from alias; later ones belong to the alias.
  EXPECT_EQ(one("[[a|b|c]]").alias, "b|c");
  EXPECT_EQ(one("[[Note#^blk]]"),
            (WikiLink{.raw = "[[Note#^blk]]", .target = "Note", .heading = "^blk", .is_block_ref = true}));
  // Nested headings stay in one string here, with their "#" between them.
  EXPECT_EQ(one("[[Note#H1#H2]]").heading, "H1#H2");
  EXPECT_FALSE(one("[[Note#H1#H2]]").is_block_ref);
  EXPECT_EQ(one("[[#Heading]]"), (WikiLink{.raw = "[[#Heading]]", .target = "", .heading = "Heading"}));
  const WikiLink table = one("| [[Note\\|Alias]] |");
  // The backslash that escapes the pipe in a table cell stays at the end of the target, so code
  // that looks up the note by this name has to allow for it.
  EXPECT_EQ(table.target, "Note\\");
  EXPECT_EQ(table.alias, "Alias");
  EXPECT_EQ(one("[[My\nNote]]").target, "My\nNote");
  EXPECT_TRUE(extract_wiki_links("[[a [b] c]]").empty());
}

TEST(ObsidianLinksTest, ImageEmbedsAreRecognisedByTheirExtension) {
  // at(0) throws if no embed was found, which GoogleTest reports as a failure of this test.
  const auto first = [](std::string_view text) { return extract_embeds(text).at(0); };
  EXPECT_TRUE(first("![[photo.JPEG]]").is_image);
  EXPECT_FALSE(first("![[doc.pdf]]").is_image);
  EXPECT_FALSE(first("![[Note]]").is_image);
  // The size "300" is kept as the alias here; telling a size from real alt text is left to
  // conversion.
  EXPECT_EQ(first("![[ pic.avif # part | 300 ]]"), (Embed{.raw = "![[ pic.avif # part | 300 ]]",
                                                          .target = "pic.avif",
                                                          .heading = "part",
                                                          .alias = "300",
                                                          .is_image = true}));
  // An embed needs a target, whereas the empty link "[[]]" is accepted with an empty one.
  EXPECT_TRUE(extract_embeds("![[]]").empty());
}

TEST(ObsidianImportResultTest, CountsSaturateAndTheRecordCopiesDeeply) {
  ImportResult result;
  result.errors.push_back({"a.md", "failed"});
  result.add_converted(3, 4);
  // Plain unsigned addition would wrap round, as 3 + UINT64_MAX gives 2. The link count stops at
  // the maximum instead, while the embeds add up normally to 5.
  result.add_converted(UINT64_MAX, 1);
  EXPECT_EQ(result.links_converted, UINT64_MAX);
  EXPECT_EQ(result.embeds_converted, 5u);
  ImportResult copy = result;
  copy.errors[0].second = "changed";
  EXPECT_EQ(result.errors[0].second, "failed");
}

// ---- the sample vault -------------------------------------------------------------

TEST(ObsidianSampleVaultTest, IsDetectedAndWalked) {
  mw::test::TempDir temp;
  test::build_sample_vault(temp.path());
  auto info = detect_vault(temp.path());
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->is_valid);
  EXPECT_EQ(info->file_count, 3u);
  EXPECT_EQ(info->folder_count, 2u);

  auto files = walk_vault(temp.path(), ScanOptions::front_end_defaults());
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 3u);
  EXPECT_EQ((*files)[0].relative_path, fs::path("Daily Notes.md"));
  EXPECT_EQ((*files)[1].relative_path, fs::path("Projects/Plan.md"));
  EXPECT_EQ((*files)[2].relative_path, fs::path("Welcome.md"));
  // These counts include links in code, so they are higher than the number converted: one of the
  // five here sits in a tilde fence, and two of the four in Projects/Plan.md are in a fence and an
  // inline span.
  EXPECT_EQ((*files)[0].wiki_link_count, 5u);
  EXPECT_EQ((*files)[1].wiki_link_count, 4u);
  EXPECT_EQ((*files)[1].embed_count, 1u);
  EXPECT_EQ((*files)[2].wiki_link_count, 2u);
  EXPECT_EQ((*files)[2].embed_count, 1u);
  EXPECT_TRUE((*files)[2].has_comments);
  EXPECT_TRUE((*files)[2].has_callouts);
  EXPECT_FALSE((*files)[1].has_comments);
  // The preview keeps links in their raw form, since it is taken from the note's own text and not
  // from converted output.
  EXPECT_TRUE((*files)[2].preview.starts_with("Welcome to the vault\n\nSee [[Projects/Plan|the plan]]"))
      << (*files)[2].preview;
  EXPECT_EQ((*files)[0].preview.substr(0, 15), "Morning routine");
}

}  // namespace
}  // namespace mw::obsidian
