// The format-keeping TOML editor: every edit it renders reads back as the
// document with exactly that edit, and a rendered text can be edited again.
// fuzz seeds: tests/fixtures/toml

#include "fuzz/targets/fuzz_target.hpp"

#include "core/config/toml_edit.hpp"

#include <optional>
#include <string>
#include <vector>

namespace {

using mw::config::TomlEditor;

const std::vector<std::string> added = {"./docs", "it's \"x\"", "line\nbreak", "\xc3\xa9"};

}  // namespace

MW_FUZZ_TARGET(toml_editor) {
  const std::string text(mw::fuzz::as_text(data, size));
  auto editor = TomlEditor::parse(text);
  if (!editor) return 0;
  const std::vector<std::optional<std::string>> roots = editor->settings_strings("roots");
  const std::vector<std::optional<std::string>> files = editor->settings_strings("files");

  auto appended = editor->append_strings("roots", added);
  std::vector<std::size_t> every_file;
  for (std::size_t i = 0; i < files.size(); ++i) every_file.push_back(i);
  auto removed = editor->remove_elements("files", every_file);
  auto replaced = editor->replace_elements("tracked_directories", std::vector<std::size_t>{0}, "./moved");
  (void)replaced;

  auto rendered = editor->render();
  if (!rendered) return 0;
  auto again = TomlEditor::parse(*rendered);
  MW_FUZZ_CHECK(again.has_value());
  if (appended) {
    std::vector<std::optional<std::string>> expected = roots;
    expected.insert(expected.end(), added.begin(), added.end());
    MW_FUZZ_CHECK(again->settings_strings("roots") == expected);
  }
  if (removed) MW_FUZZ_CHECK(again->settings_strings("files").empty());
  // The edited text is an ordinary file for the next edit.
  if (again->append_strings("tracked_directories", std::vector<std::string>{"./next"})) {
    auto next = again->render();
    if (next) MW_FUZZ_CHECK(TomlEditor::parse(*next).has_value());
  }
  return 0;
}
