/*
 * Loads a note's four extras through one coroutine and publishes them as a unit. Starting a load
 * raises the generation counter and resets the message before any provider call; when the answers
 * are in, the coroutine compares its own number with the counter and leaves without touching the
 * controller if a newer load has begun. The two setters emit only on a real change, so bindings
 * are not woken for nothing.
 */
#include "desktop/views/sheets/notes/note_info_controller.hpp"

#include <QVariantMap>

#include <utility>

namespace mw::views::sheets {
namespace {

template <class Label>
QVariantList label_entries(const std::vector<Label>& labels) {
  QVariantList entries;
  entries.reserve(static_cast<qsizetype>(labels.size()));
  for (const Label& label : labels) {
    entries.append(QVariantMap{
        {QStringLiteral("id"), QString::fromStdString(label.id)},
        {QStringLiteral("name"), QString::fromStdString(label.name)},
        {QStringLiteral("color"), label.color ? QString::fromStdString(*label.color) : QString()},
    });
  }
  return entries;
}

// The message a person reads, never the error's case name.
QString info_error_message(const models::MarblewickError& error) { return QString::fromStdString(error.description()); }

}  // namespace

NoteInfoController::NoteInfoController(models::Note note, state::NoteInfoDataProvider& provider, QObject* parent)
    : QObject(parent), note_(std::move(note)), provider_(&provider) {}

QVariantList NoteInfoController::tag_entries() const { return label_entries(tags_); }

QVariantList NoteInfoController::workspace_entries() const { return label_entries(workspaces_); }

QString NoteInfoController::directory_name() const {
  return directory_ ? QString::fromStdString(directory_->name) : QString();
}

QString NoteInfoController::local_path_text() const {
  return local_path_ ? QString::fromStdString(*local_path_) : QString();
}

// Dropping the task does not stop the load: a QCoro coroutine runs on without its task object.
void NoteInfoController::load_extras() { (void)load_extras_task(); }

QCoro::Task<void> NoteInfoController::load_extras_task() {
  // This is a plain function, so the counter and the loading state have changed before the
  // coroutine is entered. With a first load numbered 1 and a retry numbered 2, load 1 finds 2 in
  // the counter when it resumes and is dropped, whichever finishes first.
  const std::uint64_t generation = ++load_generation_;
  set_loading_extras(true);
  set_error(std::nullopt);
  return load_run(QPointer<NoteInfoController>(this), provider_, note_.id, note_.directory_id, generation);
}

// Static and given copies, because the controller may be destroyed while an answer is awaited. The
// ids live in the coroutine's frame, so they stay valid for the calls until the end, and the
// controller is reached only through the guarded pointer.
QCoro::Task<void> NoteInfoController::load_run(QPointer<NoteInfoController> self, state::NoteInfoDataProvider* provider,
                                               std::string note_id, std::string directory_id,
                                               std::uint64_t generation) {
  // All four run from here on; each is waited for, in this order, whatever
  // the others answer, so none outlives the load.
  auto tags_call = provider->fetch_tags_for_note(note_id);
  auto workspaces_call = provider->fetch_workspaces_for_note(note_id);
  auto directory_call = provider->fetch_directory(directory_id);
  auto path_call = provider->note_path(note_id);
  auto tags = co_await std::move(tags_call);
  auto workspaces = co_await std::move(workspaces_call);
  auto directory = co_await std::move(directory_call);
  auto path = co_await std::move(path_call);

  // The null test must come first, since the counter is a member of the controller.
  if (!self || generation != self->load_generation_) co_return;
  NoteInfoController& sheet = *self;
  // The first failure in the order asked is the one shown.
  std::optional<models::MarblewickError> failure;
  if (!tags) {
    failure = tags.error();
  } else if (!workspaces) {
    failure = workspaces.error();
  } else if (!directory) {
    failure = directory.error();
  } else if (!path) {
    failure = path.error();
  }
  if (failure) {
    // The message is set before loading ends, so a view that reacts to the end of loading already
    // finds it. The success path below keeps the same order with the extras.
    sheet.set_error(info_error_message(*failure));
    sheet.set_loading_extras(false);
    co_return;
  }
  sheet.tags_ = std::move(*tags);
  sheet.workspaces_ = std::move(*workspaces);
  sheet.directory_ = std::move(*directory);
  sheet.local_path_ = std::move(*path);
  emit sheet.extrasChanged();
  sheet.set_loading_extras(false);
}

void NoteInfoController::set_loading_extras(bool loading) {
  // The flag starts out true, so the first load emits nothing here; a retry after a finished load
  // does.
  if (loading == is_loading_extras_) return;
  is_loading_extras_ = loading;
  emit isLoadingExtrasChanged();
}

void NoteInfoController::set_error(std::optional<QString> error) {
  if (error == error_) return;
  error_ = std::move(error);
  emit errorChanged();
}

}  // namespace mw::views::sheets
