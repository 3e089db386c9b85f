/*
 * Gathers the QML registration of the kit and of the view modules into one call, so that whoever
 * sets up an engine needn't know the modules one by one.
 */
#include "desktop/app/view_modules.hpp"

#include "desktop/views/editor/markdown/qml_types.hpp"
#include "desktop/views/kit/kit.hpp"
#include "desktop/views/settings/qml_types.hpp"
#include "desktop/views/sheets/notes/qml_types.hpp"
#include "desktop/views/tree/qml_types.hpp"
#include "desktop/views/windows/auth/qml_types.hpp"
#include "desktop/views/windows/conflicts/qml_types.hpp"
#include "desktop/views/windows/dictation/qml_types.hpp"
#include "desktop/views/windows/discovery/qml_types.hpp"
#include "desktop/views/windows/history/qml_types.hpp"
#include "desktop/views/windows/import/qml_types.hpp"
#include "desktop/views/windows/main/qml_types.hpp"
#include "desktop/views/windows/mirrors/qml_types.hpp"
#include "desktop/views/windows/ping/qml_types.hpp"
#include "desktop/views/windows/teams/qml_types.hpp"

namespace mw::shell {

// Call this before `engine` loads QML that uses these modules, since QML resolves imports and
// types when it loads a component. A new view module needs its include above and its own call
// here, as nothing in this function discovers modules by itself.
void register_view_modules(QQmlEngine& engine) {
  kit::register_kit(engine);
  views::ping::register_ping_views(engine);
  views::editor::register_editor_views(engine);
  views::sheets::register_note_sheets(engine);
  views::tree::register_tree_views(engine);
  views::main_window::register_main_window_views(engine);
  views::settings::register_settings_views(engine);
  views::history::register_history_views(engine);
  views::conflicts::register_conflict_views(engine);
  views::auth::register_auth_views(engine);
  views::teams::register_team_views(engine);
  views::discovery::register_discovery_views(engine);
  views::import::register_import_views(engine);
  views::mirrors::register_mirror_views(engine);
  views::dictation::register_dictation_pill_views(engine);
}

}  // namespace mw::shell
