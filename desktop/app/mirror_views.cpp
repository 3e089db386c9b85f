/*
 * Gives each opening of the mirrors window a new model, joined to the application state, the
 * registry's closing callback and a file picker. The picker is made once, with its dialog texts,
 * and serves every model.
 */
#include "desktop/app/mirror_views.hpp"

#include <QString>

#include <utility>

#include "desktop/app/window_registry.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/views/windows/discovery/file_picker.hpp"
#include "desktop/views/windows/mirrors/mirrors_window_model.hpp"

namespace mw::shell {

MirrorViews::MirrorViews(state::AppState& state, WindowRegistry& windows, QObject* parent)
    : QObject(parent),
      state_(state),
      windows_(windows),
      picker_(std::make_shared<views::discovery::DialogFilePicker>(
          views::discovery::PickerTexts{.files_message = QStringLiteral("Select the source file to mirror"),
                                        .files_prompt = QStringLiteral("Select"),
                                        .several_files = false,
                                        .folder_message = QStringLiteral("Choose a folder for the mirrored file"),
                                        .folder_prompt = QStringLiteral("Select")})) {}

MirrorViews::~MirrorViews() = default;

QObject* MirrorViews::newMirrors(QObject* owner) {
  views::mirrors::MirrorsWindowOptions options;
  options.state = &state_;
  // Copies the shared pointer, so the picker lives as long as its last holder, even if that is not
  // this object.
  options.picker = picker_;
  options.on_close = windows_.closer(QStringLiteral("mirrors"));
  return new views::mirrors::MirrorsWindowModel(std::move(options), owner);
}

}  // namespace mw::shell
