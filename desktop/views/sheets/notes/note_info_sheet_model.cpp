#include "desktop/views/sheets/notes/note_info_sheet_model.hpp"

#include <QCoro/QCoroFuture>

#include <filesystem>
#include <utility>

#include <spdlog/spdlog.h>

#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/notes/note_sheets_log.hpp"
#include "desktop/work/work_pool.hpp"

namespace mw::views::sheets {
// Named, not anonymous: a coroutine frame holds the outcome.
namespace note_info_reveal_steps {

// How a reveal on the worker ended.
struct InfoRevealOutcome {
  bool shown = true;
  bool file_gone = false;
  std::string failure;
};

InfoRevealOutcome reveal_blocking(platform::FileManagerReveal* reveal, const std::string& path) {
  const std::filesystem::path file(path);
  // Checked here as well, so that no file manager is asked about a file
  // that is gone whatever the reveal does with it.
  if (!platform::is_plain_regular_file(file)) return {.shown = false, .file_gone = true, .failure = {}};
  auto shown = reveal->reveal(file);
  if (shown) return {};
  // The reveal acts only on a plain file: anything else at the path (or
  // nothing) means the note's file is no longer there.
  return {.shown = false, .file_gone = !platform::is_plain_regular_file(file), .failure = *shown.error().text()};
}

}  // namespace note_info_reveal_steps

QString note_origin_text(models::NoteOrigin origin) {
  switch (origin) {
    case models::NoteOrigin::created:
      return QStringLiteral("Created in app");
    case models::NoteOrigin::discovered:
      return QStringLiteral("Discovered (frontmatter)");
    case models::NoteOrigin::tomlConfig:
      return QStringLiteral("TOML config");
  }
  return {};
}

NoteInfoSheetModel::NoteInfoSheetModel(models::Note note, state::NoteInfoDataProvider& provider,
                                       platform::FileManagerReveal& reveal, std::function<void()> on_dismiss,
                                       NoteInfoDates dates, QObject* parent)
    : QObject(parent),
      note_(std::move(note)),
      extras_(note_, provider, this),
      reveal_(&reveal),
      on_dismiss_(std::move(on_dismiss)),
      created_(QString::fromStdString(dates.format(note_.created_at))),
      updated_(QString::fromStdString(dates.format(note_.updated_at))) {}

void NoteInfoSheetModel::showInFileManager() {
  if (is_revealing_ || !extras_.local_path()) return;
  is_revealing_ = true;
  reveal_error_.clear();
  emit revealChanged();
  (void)reveal_run(QPointer<NoteInfoSheetModel>(this), reveal_, *extras_.local_path(), note_.id);
}

QCoro::Task<void> NoteInfoSheetModel::reveal_run(QPointer<NoteInfoSheetModel> self, platform::FileManagerReveal* reveal,
                                                 std::string path, std::string note_id) {
  auto revealing = work::run_blocking([reveal, path] { return note_info_reveal_steps::reveal_blocking(reveal, path); });
  note_info_reveal_steps::InfoRevealOutcome outcome = co_await revealing;
  if (outcome.shown) {
    if (self) self->finish_reveal({});
    co_return;
  }
  if (!outcome.file_gone)
    note_sheets_log().warn("file manager reveal failed note_id={} error={}", note_id, outcome.failure);
  if (!self) co_return;
  self->finish_reveal(outcome.file_gone
                          ? QStringLiteral("The file no longer exists")
                          : QString::fromUtf8(kit::UserFriendlyError::message(std::string_view(outcome.failure))));
}

void NoteInfoSheetModel::finish_reveal(QString error) {
  is_revealing_ = false;
  reveal_error_ = std::move(error);
  emit revealChanged();
}

void NoteInfoSheetModel::dismiss() {
  // The owner may free this sheet from its dismissal.
  const std::function<void()> on_dismiss = on_dismiss_;
  if (on_dismiss) on_dismiss();
}

}  // namespace mw::views::sheets
