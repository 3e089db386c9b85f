#pragma once

// The kit gallery's alias sheet page: a note of the notebook, opened by its
// id, in the alias sheet; its save stores the alias through the application
// state, then the note's file-name choice in the settings store, whose
// announcement the page shows with the value read back at that moment.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <string>

#include "desktop/state/app_state.hpp"
#include "desktop/views/sheets/notes/note_alias_sheet.hpp"
#include "desktop/views/sheets/notes/note_display_preferences.hpp"

class QSettings;

namespace mw::views::sheets {

class AliasSheetGalleryHost final : public QObject {
  Q_OBJECT
  // The open sheet; null before a note opened and once the sheet closed.
  Q_PROPERTY(QObject* sheet READ sheet NOTIFY sheetChanged)
  // Empty, "Opening…", "Saved." or a sentence saying what went wrong.
  Q_PROPERTY(QString status READ status NOTIFY statusChanged)
  // The last announced change: the key and the value it held when heard.
  Q_PROPERTY(QString lastAnnouncement READ last_announcement NOTIFY lastAnnouncementChanged)

 public:
  static constexpr const char* opening_status = "Opening…";
  static constexpr const char* saved_status = "Saved.";

  // `settings` holds the notes' choices (none: this object keeps them);
  // `announce` hears each write after the host has (the application passes
  // its noteDisplayPreferenceDidChange signal).
  AliasSheetGalleryHost(state::AppState& state, QSettings* settings, NoteDisplayPreferences::Announcer announce = {},
                        QObject* parent = nullptr);
  ~AliasSheetGalleryHost() override;
  AliasSheetGalleryHost(const AliasSheetGalleryHost&) = delete;
  AliasSheetGalleryHost& operator=(const AliasSheetGalleryHost&) = delete;

  [[nodiscard]] QObject* sheet() const { return sheet_.data(); }
  [[nodiscard]] NoteAliasSheet* alias_sheet() const { return sheet_.data(); }
  [[nodiscard]] QString status() const { return status_; }
  [[nodiscard]] QString last_announcement() const { return last_announcement_; }
  [[nodiscard]] const NoteDisplayPreferences& preferences() const noexcept { return preferences_; }
  [[nodiscard]] NoteDisplayPreferences& preferences() noexcept { return preferences_; }

  // Loads the note and shows it in a new sheet in place of an open one. An
  // id that names no note says so and leaves the open sheet.
  Q_INVOKABLE void open(const QString& note_id);

 signals:
  void sheetChanged();
  void statusChanged();
  void lastAnnouncementChanged();

 private:
  static QCoro::Task<void> run_open(QPointer<AliasSheetGalleryHost> self, state::AppState* state,
                                    std::uint64_t generation, std::string id);
  static QCoro::Task<state::ProviderResult<void>> store(QPointer<AliasSheetGalleryHost> self, state::AppState* state,
                                                        std::string id, std::optional<std::string> alias,
                                                        bool show_filename);
  void opened(std::uint64_t generation, const state::ProviderResult<models::Note>& note);
  void close_sheet();
  void heard(const QString& note_id);
  void set_status(QString status);

  state::AppState& state_;
  NoteDisplayPreferences::Announcer announce_;
  NoteDisplayPreferences preferences_;
  // A child of this object.
  QPointer<NoteAliasSheet> sheet_;
  QString status_;
  QString last_announcement_;
  // Only the latest open is shown.
  std::uint64_t open_generation_ = 0;
};

}  // namespace mw::views::sheets
