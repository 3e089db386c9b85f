#pragma once

// The answer dialog of an agent ping: one view per kind of answer the agent
// asked for (a notice, yes or no, a choice, several choices, a text, a
// secret, a sequence of questions), each in the same frame. The title
// always names the agent, whatever title the agent chose.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tui/context/dialogs.hpp"
#include "tui/toolkit/frame.hpp"
#include "tui/toolkit/geometry.hpp"

namespace mw::tui::views::dialog::ping_response {

// A rectangle of `width` by `height` centred in `area`, each no larger than
// the area's.
[[nodiscard]] Rect dialog_area(Rect area, std::uint16_t width, std::uint16_t height);

// " Ping from Agent: title " for a non-empty title, else " Ping from Agent ".
[[nodiscard]] std::string title_of(const PendingPingNotification& ping);

// The first and one-past-last of `count` rows shown `visible` at a time
// with the cursor's row (0 when none, clamped to the last) on screen.
struct Window {
  std::size_t first = 0;
  std::size_t last = 0;
};
[[nodiscard]] Window window_of(std::optional<std::size_t> cursor, std::size_t visible, std::size_t count);

// The view the ping's kind asks for.
void draw(Frame& frame, const PingResponseDialogContext& dialog);

void draw_choice(Frame& frame, const PingResponseDialogContext& dialog);
void draw_text(Frame& frame, const PingResponseDialogContext& dialog, bool secret);
void draw_questions(Frame& frame, const PingResponseDialogContext& dialog);

}  // namespace mw::tui::views::dialog::ping_response
