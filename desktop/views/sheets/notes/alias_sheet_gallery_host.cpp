/*
 * Opens one note at a time in an alias sheet and carries out the sheet's save. Each open takes a
 * new generation number and loads the note asynchronously; the answer builds a sheet only if no
 * later open has begun. The sheet saves through `store`, which writes the alias and then the
 * filename choice, and the announcement of that choice comes back through `heard`. Sheet callbacks
 * and coroutines hold the host by QPointer, because it may be destroyed while they wait.
 */
#include "desktop/views/sheets/notes/alias_sheet_gallery_host.hpp"

#include <QSettings>

#include <string_view>
#include <utility>

#include "desktop/models/error.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/notes/note_sheets_log.hpp"

namespace mw::views::sheets {

using state::bound;

// `announce_` is declared before `preferences_`, so it is ready before the preferences can call
// `heard` and is destroyed after them. Keep that order.
AliasSheetGalleryHost::AliasSheetGalleryHost(state::AppState& state, QSettings* settings,
                                             NoteDisplayPreferences::Announcer announce, QObject* parent)
    : QObject(parent),
      state_(state),
      announce_(std::move(announce)),
      preferences_(settings, [this](const QString& note_id) { heard(note_id); }) {}

AliasSheetGalleryHost::~AliasSheetGalleryHost() = default;

void AliasSheetGalleryHost::open(const QString& note_id) {
  const QString id = note_id.trimmed();
  // Counted up before the empty check, so that an empty id also retires a load still running. If
  // open 1 is waiting and a blank id arrives, the generation becomes 2 and the answer to 1 is
  // dropped.
  const std::uint64_t generation = ++open_generation_;
  if (id.isEmpty()) {
    set_status(kit::qt_text(kit::UserFriendlyError::message(
        models::MarblewickError{models::MarblewickErrorKind::validation, "no note id"})));
    return;
  }
  set_status(QString::fromUtf8(opening_status));
  run_open(QPointer<AliasSheetGalleryHost>(this), &state_, generation, id.toStdString());
}

QCoro::Task<void> AliasSheetGalleryHost::run_open(QPointer<AliasSheetGalleryHost> self, state::AppState* state,
                                                  std::uint64_t generation, std::string id) {
  auto note = co_await bound(self, state->load_note(std::move(id)));
  self->opened(generation, note);
}

void AliasSheetGalleryHost::opened(std::uint64_t generation, const state::ProviderResult<models::Note>& note) {
  // A later open has taken over the status and the sheet, so this answer must touch neither.
  if (generation != open_generation_) return;
  if (!note) {
    set_status(kit::qt_text(kit::UserFriendlyError::message(note.error())));
    return;
  }
  close_sheet();
  const QPointer<AliasSheetGalleryHost> self(this);
  state::AppState* state = &state_;
  // Copied because `note` refers to a local of `run_open`, which has ended by the time the user
  // saves.
  const std::string id = note->id;
  sheet_ = new NoteAliasSheet(
      *note, preferences_,
      [self, state, id](std::optional<std::string> alias, bool show_filename) {
        return store(self, state, id, std::move(alias), show_filename);
      },
      [self] {
        if (!self) return;
        self->close_sheet();
        self->set_status(QString::fromUtf8(saved_status));
      },
      this);
  emit sheetChanged();
  set_status({});
}

QCoro::Task<state::ProviderResult<void>> AliasSheetGalleryHost::store(QPointer<AliasSheetGalleryHost> self,
                                                                      state::AppState* state, std::string id,
                                                                      std::optional<std::string> alias,
                                                                      bool show_filename) {
  if (!self) co_return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::invalidState, "closed"});
  auto stored = co_await state->set_note_alias(id, std::move(alias));
  // A refused alias goes back to the sheet as its error, with the filename choice left as it was.
  if (!stored) co_return stored;
  // The alias is the notebook's; the choice only follows a stored alias.
  if (self) self->preferences_.set_show_filename(show_filename, QString::fromStdString(id));
  co_return stored;
}

void AliasSheetGalleryHost::close_sheet() {
  // The member is cleared before the signal, so a listener that reads `sheet` finds null. With no
  // sheet open, nothing is emitted.
  if (QPointer<NoteAliasSheet> old = std::exchange(sheet_, nullptr)) {
    emit sheetChanged();
    // Its save may still be finishing on the stack.
    if (old) old->deleteLater();
  }
}

void AliasSheetGalleryHost::heard(const QString& note_id) {
  const bool show = preferences_.show_filename(note_id);
  // Both values go into one arg() call, so a "%2" inside the key is not taken for a placeholder. A
  // key "k" with the filename shown gives "k = true".
  last_announcement_ = QStringLiteral("%1 = %2").arg(NoteDisplayPreferences::key_for(note_id),
                                                     show ? QLatin1String("true") : QLatin1String("false"));
  note_sheets_log().info("noteDisplayPreferenceDidChange for note {}: showFilename is {}", note_id.toStdString(), show);
  emit lastAnnouncementChanged();
  if (announce_) announce_(note_id);
}

void AliasSheetGalleryHost::set_status(QString status) {
  // An unchanged text stays silent, such as a second open while the first is still loading.
  if (status == status_) return;
  status_ = std::move(status);
  emit statusChanged();
}

}  // namespace mw::views::sheets
