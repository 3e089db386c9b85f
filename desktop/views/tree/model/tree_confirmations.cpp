/*
 * Chooses the title, message and confirming button for the tree's delete and sync alerts. The
 * item's kind, the note's origin or the proposed sync state picks the text, and a missing item or
 * note gets a short title with an empty message.
 */
#include "desktop/views/tree/model/tree_confirmations.hpp"

namespace mw::views::tree {

namespace {

std::string alert_quoted(const std::string& text) { return '"' + text + '"'; }

}  // namespace

AlertTexts delete_alert_texts(const std::optional<models::TreeItem>& item) {
  if (!item) return {"Delete?", "", "Delete"};
  if (const auto* row = std::get_if<models::TreeItem::DirectoryRow>(&item->value)) {
    // The folder's rows go; the note files under it stay where they are.
    return {"Delete Folder?",
            "This will remove " + alert_quoted(row->directory.name) +
                " and everything in it from the notebook. The files will remain on disk.",
            "Delete"};
  }
  if (const auto* row = std::get_if<models::TreeItem::NoteRow>(&item->value)) {
    const models::Note& note = row->note;
    // Only a created note is announced as deleted from disk; the other origins are told that the
    // file remains, so a new origin would get that promise too.
    if (note.origin == models::NoteOrigin::created) {
      return {"Permanently Delete File?",
              "This will permanently delete " + alert_quoted(note.display_name()) + " from disk.", "Delete"};
    }
    return {"Remove Tracking?",
            "This will stop tracking " + alert_quoted(note.display_name()) + ". The file will remain on disk.",
            "Remove"};
  }
  // Reached by rows that are neither folder nor note.
  return {"Delete?", "Are you sure you want to delete " + alert_quoted(item->display_name()) + "?", "Delete"};
}

AlertTexts sync_alert_texts(const std::optional<models::Note>& note, bool sync_on) {
  // Worked out before the note is looked at, so the button names the proposed state even when
  // there is no note.
  std::string button = sync_on ? "Sync" : "Keep Local";
  if (!note) return {"Change Sync?", "", std::move(button)};
  if (sync_on) {
    return {"Sync to Cloud?",
            "This will upload " + alert_quoted(note->display_name()) + " to the cloud and sync it across your devices.",
            std::move(button)};
  }
  return {"Keep Local Only?",
          "This will remove " + alert_quoted(note->display_name()) +
              " from the cloud and keep it only on this device. The local file will not be deleted.",
          std::move(button)};
}

}  // namespace mw::views::tree
