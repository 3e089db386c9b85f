#pragma once

// The sign-in screen's QML types (`import Marblewick.Auth`), registered
// once per process.

class QQmlEngine;

namespace mw::views::auth {

void register_auth_views(QQmlEngine& engine);

}  // namespace mw::views::auth
