/*
 * Changes stored records directly, by running a closure on the notebook beneath the bridge object.
 * Each public function captures a local flag by reference and returns it afterwards, so both
 * depend on run_on_notebook finishing the step before it returns.
 */
#include "tests/desktop/bridge_support/notebook_records.hpp"

#include <utility>

#include "core/ffi/abi.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/notefiles/sealed_notes.hpp"

namespace mw::test {
namespace {

// Runs `step` on the open notebook (null when none) of the core beneath
// the application's object.
void on_notebook(const bridge::MarblewickCore& core, ffi::MarblewickCore::NotebookStep step) {
  core.pointer()->core->run_on_notebook(std::move(step));
}

}  // namespace

bool mark_record_sealed(const bridge::MarblewickCore& core, const std::string& note_id) {
  bool marked = false;
  // With a null notebook the && stops before the dereference and the flag stays false.
  on_notebook(core, [&](local::LocalBackend* notebook) {
    marked = notebook != nullptr && sealed_notes::mark_sealed(*notebook, note_id).has_value();
  });
  return marked;
}

bool remove_version_record(const bridge::MarblewickCore& core, const std::string& note_id,
                           std::int64_t version_number) {
  namespace sql = local::sql;
  bool removed = false;
  on_notebook(core, [&](local::LocalBackend* notebook) {
    // Only whether execute gave a value is reported; how many rows matched the note and version is
    // not looked at.
    removed =
        notebook != nullptr &&
        notebook->db()
            .storage()
            .execute(sql::delete_from("NoteVersion")
                         .where(sql::all_of({sql::eq("note_id", note_id), sql::eq("version_number", version_number)}))
                         .build())
            .has_value();
  });
  return removed;
}

}  // namespace mw::test
