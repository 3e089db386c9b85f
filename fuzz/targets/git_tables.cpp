// The git storage's table files and their row merge. The input is three
// files, base, ours and theirs, split at the first two 0xff bytes (fewer:
// the sides missing are files that do not exist); the first byte of the
// input names the table ('t' Tag, 'w' Workspace, 'n' NoteTag, 'd'
// Directory, any other Note) and is not part of a file.
//
// Reading and merging never crash whatever a push holds, nested however
// deep. A file that loads renders to a text that loads again and renders the
// same. A merge fails when a side does not read; a clean merge loads (so no
// two of its rows share a unique value) and renders as itself, and is the
// base itself when neither side changed it; a merge whose rows would share
// such a value gives no text; a conflicted one is marked.

#include "fuzz/targets/fuzz_target.hpp"

#include "core/local/store/git_table_file.hpp"
#include "core/local/store/git_table_merge.hpp"
#include "core/local/store/sql/connection.hpp"

#include <spdlog/spdlog.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace mw;
using namespace mw::local;

std::string_view table_named(char first) {
  switch (first) {
    case 't': return "Tag";
    case 'w': return "Workspace";
    case 'n': return "NoteTag";
    case 'd': return "Directory";
    default: return "Note";
  }
}

// The file as the storage renders it once loaded, or none when it does not
// load.
std::optional<std::string> rendered(std::string_view table, std::string_view text) {
  auto connection = sql::Connection::open_memory();
  MW_FUZZ_CHECK(connection.has_value());
  if (!git_tables::load_table(connection->native_handle(), table, text, "fuzz")) return std::nullopt;
  auto out = git_tables::render_table(connection->native_handle(), table);
  MW_FUZZ_CHECK(out.has_value());
  return std::move(*out);
}

std::optional<std::string> side(std::string_view input, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    const std::size_t cut = input.find('\xff', start);
    if (cut == std::string_view::npos) return std::nullopt;
    start = cut + 1;
  }
  const std::size_t end = input.find('\xff', start);
  return std::string(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace

MW_FUZZ_TARGET(git_tables) {
  spdlog::set_level(spdlog::level::off);
  std::string_view input = fuzz::as_text(data, size);
  if (input.empty()) return 0;
  const std::string_view table = table_named(input.front());
  input.remove_prefix(1);
  const std::optional<std::string> base = side(input, 0);
  const std::optional<std::string> ours = side(input, 1);
  const std::optional<std::string> theirs = side(input, 2);

  bool all_read = true;
  for (const auto* file : {&base, &ours, &theirs}) {
    if (!*file) continue;
    const bool lines = git_tables::read_table_lines(**file, "fuzz").has_value();
    all_read = all_read && lines;
    if (auto once = rendered(table, **file)) {
      MW_FUZZ_CHECK(lines);
      auto twice = rendered(table, *once);
      MW_FUZZ_CHECK(twice.has_value() && *twice == *once);
    }
  }

  auto merged = git_tables::merge_table(table, base, ours, theirs);
  if (!merged) return 0;
  // The lines of every side were read for the merge.
  MW_FUZZ_CHECK(all_read);
  if (merged->other_notebook) return 0;
  if (!merged->clashes.empty()) {
    MW_FUZZ_CHECK(!merged->text.has_value());
    return 0;
  }
  if (!merged->conflicts.empty()) {
    MW_FUZZ_CHECK(merged->text && merged->text->find("<<<<<<< ours\n") != std::string::npos);
    return 0;
  }
  if (!merged->text) return 0;  // the table is gone
  // A clean merge is in the storage's own form: it loads and renders as itself.
  auto again = rendered(table, *merged->text);
  MW_FUZZ_CHECK(again.has_value() && *again == *merged->text);
  // Neither side changed anything: the merge is the base as it renders.
  if (base && ours == base && theirs == base) {
    MW_FUZZ_CHECK(rendered(table, *base) == merged->text);
  }
  return 0;
}
