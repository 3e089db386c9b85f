#pragma once

// The dictation pill's types for QML, module Marblewick.DictationPill.

class QQmlEngine;

namespace mw::views::dictation {

void register_dictation_pill_views(QQmlEngine& engine);

}  // namespace mw::views::dictation
