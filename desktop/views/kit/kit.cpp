#include "desktop/views/kit/kit.hpp"

#include <QQmlEngine>

namespace mw::kit {

void register_kit(QQmlEngine& engine) { (void)engine; }

}  // namespace mw::kit
