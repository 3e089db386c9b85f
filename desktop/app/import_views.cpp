/*
 * Makes a new import wizard model for each request from QML, with its own core over the
 * application state and a close action from the window registry. The folder picker is made once in
 * the constructor and shared by the wizards.
 */
#include "desktop/app/import_views.hpp"

#include <QString>

#include <utility>

#include "desktop/app/window_registry.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/views/windows/discovery/file_picker.hpp"
#include "desktop/views/windows/import/import_core.hpp"
#include "desktop/views/windows/import/obsidian_import_model.hpp"

namespace mw::shell {

ImportViews::ImportViews(state::AppState& state, WindowRegistry& windows, QObject* parent)
    : QObject(parent),
      state_(state),
      windows_(windows),
      picker_(std::make_shared<views::discovery::DialogFilePicker>(
          views::discovery::PickerTexts{.folder_message = QStringLiteral("Select your Obsidian vault folder"),
                                        .folder_prompt = QStringLiteral("Select")})) {}

ImportViews::~ImportViews() = default;

QObject* ImportViews::newObsidianImport(QObject* owner) {
  views::import::ImportWizardOptions options;
  options.core = std::make_shared<views::import::AppStateImportCore>(state_);
  // Shared ownership: a wizard belongs to its owner and can keep the picker alive after this
  // object is gone.
  options.picker = picker_;
  options.on_close = windows_.closer(QStringLiteral("obsidian-import"));
  return new views::import::ObsidianImportModel(std::move(options), owner);
}

}  // namespace mw::shell
