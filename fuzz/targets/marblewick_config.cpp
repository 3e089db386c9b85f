// `marblewick.toml` as the notebook reads it, from a file of the input's
// bytes; then the edit `marblewick track` makes of the same file.
// fuzz seeds: tests/fixtures/toml

#include "fuzz/targets/fuzz_target.hpp"
#include "fuzz/targets/scratch_files.hpp"
#include "fuzz/targets/toml_library.hpp"

#include "core/config/marblewick_config.hpp"
#include "core/config/toml_edit.hpp"
#include "core/text/utf8.hpp"

#include <string>
#include <vector>

MW_FUZZ_TARGET(marblewick_config) {
  using mw::config::MarblewickConfig;
  const std::string_view text = mw::fuzz::as_text(data, size);
  if (mw::fuzz::holds_toml_unreachable_character(text)) return 0;
  const mw::fuzz::ScratchDirectory scratch;
  const auto file = scratch.path() / "marblewick.toml";
  mw::fuzz::write_bytes(file, text);
  auto config = MarblewickConfig::from_file(file);
  // Read again, the same file is the same configuration.
  auto again = MarblewickConfig::from_file(file);
  MW_FUZZ_CHECK(config.has_value() == again.has_value());
  if (!config) return 0;
  MW_FUZZ_CHECK(*config == *again);
  // A leading mark is skipped.
  if (!text.starts_with(mw::utf8::byte_order_mark)) {
    mw::fuzz::write_bytes(file, std::string(mw::utf8::byte_order_mark) + std::string(text));
    auto marked = MarblewickConfig::from_file(file);
    MW_FUZZ_CHECK(marked.has_value() && *marked == *config);
  }
  (void)config->root_directories(scratch.path(), mw::platform::UserPaths::at_home(scratch.path()));

  // A folder added the way the commands add one reads back as added.
  auto editor = mw::config::TomlEditor::parse(std::string(text));
  if (!editor) return 0;
  const std::vector<std::string> added = {"./added"};
  if (!editor->append_strings("tracked_directories", added)) return 0;
  auto rendered = editor->render();
  if (!rendered) return 0;
  mw::fuzz::write_bytes(file, *rendered);
  auto edited = MarblewickConfig::from_file(file);
  MW_FUZZ_CHECK(edited.has_value());
  std::vector<std::string> expected = config->settings.tracked_directories;
  expected.push_back("./added");
  // and nothing else changed.
  MarblewickConfig with_added = *config;
  with_added.settings.tracked_directories = expected;
  MW_FUZZ_CHECK(*edited == with_added);
  return 0;
}
