/*
 * Runs a demo page around a NoteTreeController, whose callbacks set the status line or open an
 * info sheet. The sample notebook is built by a static coroutine that holds the host only through
 * a QPointer and carries on past failures, so one failed call costs only what depends on it. The
 * tree is reloaded at the end whatever happened, and the filter actions work on the workspaces and
 * tags the controller has listed.
 */
#include "desktop/views/tree/tree_gallery_host.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/notes/note_display_preferences.hpp"

namespace mw::views::tree {
namespace {

// The returned function keeps the plain pointer and reads the preference at each call, so the
// preferences must outlive the controller that holds it. Null gives an empty function.
ShowFilename filename_choice(const sheets::NoteDisplayPreferences* preferences) {
  if (preferences == nullptr) return {};
  return
      [preferences](const std::string& note_id) { return preferences->show_filename(QString::fromStdString(note_id)); };
}

}  // namespace

// Named, not anonymous: a coroutine's frame holds one.
namespace tree_gallery_detail {

// The first failure of a sequence of calls, which go on regardless.
struct FirstFailure {
  std::optional<models::MarblewickError> error;

  // Records the error only if none is held yet, and returns whether this call succeeded, so a
  // caller can both note a result and decide on the steps that need it.
  template <class T>
  bool keep(const state::ProviderResult<T>& result) {
    if (!result && !error) error = result.error();
    return result.has_value();
  }
};

}  // namespace tree_gallery_detail

TreeGalleryHost::TreeGalleryHost(state::AppState& state, sheets::NoteDisplayPreferences* preferences, QObject* parent)
    : QObject(parent), state_(state) {
  TreeOwnerCallbacks callbacks;
  // The callbacks hold a plain `this`, which works because this host owns the controller that
  // calls them.
  callbacks.on_select_note = [this](const models::Note& note) { told("Selected", note); };
  callbacks.on_view_info = [this](const models::Note& note) { open_info_sheet(note); };
  controller_ = std::make_unique<NoteTreeController>(NoteTreeProviders{state, state.labels(), state.labels()},
                                                     filename_choice(preferences), std::move(callbacks));
  if (preferences != nullptr) controller_->set_display_preferences(*preferences);
}

TreeGalleryHost::~TreeGalleryHost() = default;

void TreeGalleryHost::open_info_sheet(const models::Note& note) {
  // One sheet at a time: the old one is let go before its pointer is overwritten.
  close_info_sheet();
  info_sheet_ = new sheets::NoteInfoSheetModel(
      note, state_.note_details(), reveal_, [this] { close_info_sheet(); }, sheets::NoteInfoDates(), this);
  emit infoSheetChanged();
}

void TreeGalleryHost::close_info_sheet() {
  if (!info_sheet_) return;
  // Done may be what is running now.
  info_sheet_->deleteLater();
  // Emptied by hand, as deleteLater leaves the object alive until the event loop runs; the
  // signal's readers must already get null.
  info_sheet_ = nullptr;
  emit infoSheetChanged();
}

void TreeGalleryHost::told(const char* what, const models::Note& note) {
  // Both texts go into a single arg call, so a note name that contains "%1" or "%2" is not taken
  // for a placeholder.
  set_status(QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromStdString(note.display_name())));
}

void TreeGalleryHost::set_status(QString status) {
  if (status == status_) return;
  status_ = std::move(status);
  emit statusChanged();
}

void TreeGalleryHost::addSampleNotebook() {
  if (adding_) return;
  // Set before the coroutine starts, since the coroutine may run to its end, where it clears the
  // flag, without ever waiting.
  adding_ = true;
  set_status(QString::fromUtf8(adding_status));
  run_add_samples(QPointer<TreeGalleryHost>(this), &state_);
}

QCoro::Task<void> TreeGalleryHost::run_add_samples(QPointer<TreeGalleryHost> self, state::AppState* state) {
  tree_gallery_detail::FirstFailure failed;
  auto root = co_await state->fetch_root_directory();
  if (failed.keep(root)) {
    auto projects = co_await state->create_directory(root->id, "Projects");
    if (failed.keep(projects)) {
      // These five are all tried before any result is looked at, since none needs another's id. If
      // "Drafts" fails, "Roadmap", "Budget" and "Inbox" are still created, and only "Draft" with
      // its alias is left out.
      auto drafts = co_await state->create_directory(projects->id, "Drafts");
      auto archive = co_await state->create_directory(projects->id, "Archive");
      auto roadmap = co_await state->create_note(projects->id, "Roadmap", "# Roadmap\n");
      auto budget = co_await state->create_note(projects->id, "Budget", "# Budget\n");
      auto inbox = co_await state->create_note(root->id, "Inbox", "# Inbox\n");
      failed.keep(archive);
      failed.keep(inbox);
      if (failed.keep(drafts)) {
        auto draft = co_await state->create_note(drafts->id, "Draft", "# Draft\n");
        if (failed.keep(draft)) {
          auto aliased = co_await state->set_note_alias(draft->id, std::string("First draft"));
          failed.keep(aliased);
        }
      }
      auto urgent = co_await state->labels().create_tag("urgent", std::string("#E5484D"));
      auto work = co_await state->labels().create_workspace("Work", std::nullopt, std::string("#3E63DD"), std::nullopt);
      failed.keep(urgent);
      failed.keep(work);
      if (failed.keep(roadmap)) {
        // A toggle pins here only because the note was just created and nobody has pinned it yet.
        auto pinned = co_await state->toggle_note_pin(roadmap->id);
        failed.keep(pinned);
        // The result was already recorded above, so this only asks whether there is a tag to add.
        // With no tag the note still gets its pin and its workspace.
        if (urgent) {
          auto tagged = co_await state->labels().add_tag(roadmap->id, urgent->id);
          failed.keep(tagged);
        }
        if (work) {
          auto placed = co_await state->labels().add_workspace(roadmap->id, work->id);
          failed.keep(placed);
        }
      }
      // The order of the operands matters: keep must run first, so that a failure of "Budget" is
      // recorded even when there is no workspace.
      if (failed.keep(budget) && work) {
        auto placed = co_await state->labels().add_workspace(budget->id, work->id);
        failed.keep(placed);
      }
    }
  }
  // Everything above uses only the state and local results, because the host may be destroyed
  // during a wait.
  if (!self) co_return;
  self->adding_ = false;
  self->set_status(failed.error ? kit::qt_text(kit::UserFriendlyError::message(*failed.error))
                                : QString::fromUtf8(added_status));
  self->controller_->reload();
}

void TreeGalleryHost::filterByWorkspaceAndTag() {
  const auto& workspaces = controller_->all_workspaces();
  const auto& tags = controller_->all_tags();
  // One list is enough to go on: with tags but no workspaces, the filter below gets a tag alone.
  if (workspaces.empty() && tags.empty()) {
    set_status(QStringLiteral("The notebook has no workspace or tag to filter by."));
    return;
  }
  // Finds the exact name, else takes the first entry, else null. Tags "home", "urgent" give
  // "urgent"; "home", "later" give "home". The result points into the controller's own list, so it
  // is used before the filter is applied.
  const auto named = [](const auto& list, std::string_view name) {
    for (const auto& entry : list) {
      if (entry.name == name) return &entry;
    }
    return list.empty() ? nullptr : &list.front();
  };
  NoteFilter filter;
  if (const auto* workspace = named(workspaces, "Work")) {
    filter.workspace = models::WorkspaceDisplayItem::from(*workspace);
  }
  if (const auto* tag = named(tags, "urgent")) filter.tag = *tag;
  controller_->set_active_filter(std::move(filter));
}

void TreeGalleryHost::clearFilter() { controller_->set_active_filter(NoteFilter::none()); }

}  // namespace mw::views::tree
