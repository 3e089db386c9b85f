#pragma once

// Actions in the tests' own terms: built from a list of texts and numbers
// into the shape the kind carries, and printed as one line to compare.

#include "tui/context/action.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

namespace mw::tui::testing {

// The action of `kind` with its texts and numbers placed in the kind's
// shape, in order (a shape's text fields take the texts, its numbers the
// numbers, a flag the first number's truth).
inline TuiAction action_of(TuiActionKind kind, std::vector<std::string> texts = {},
                           std::vector<std::int64_t> numbers = {}) {
  TuiAction action(kind);
  std::size_t next_text = 0;
  std::size_t next_number = 0;
  const auto text = [&] { return next_text < texts.size() ? texts[next_text++] : std::string(); };
  const auto number = [&] { return next_number < numbers.size() ? numbers[next_number++] : std::int64_t{0}; };
  std::visit(
      [&](auto& shape) {
        using Shape = std::remove_cvref_t<decltype(shape)>;
        if constexpr (std::is_same_v<Shape, payload::TitledLines>) {
          shape.title = text();
          while (next_text < texts.size()) shape.lines.push_back(text());
        } else if constexpr (requires { shape.fields(); }) {
          std::apply(
              [&](auto&... field) {
                const auto fill = [&](auto& f) {
                  using F = std::remove_cvref_t<decltype(f)>;
                  if constexpr (std::is_same_v<F, std::string>) {
                    const_cast<F&>(f) = text();
                  } else if constexpr (std::is_same_v<F, std::optional<std::string>>) {
                    if (next_text < texts.size()) const_cast<F&>(f) = text();
                  } else if constexpr (std::is_same_v<F, bool>) {
                    const_cast<F&>(f) = number() != 0;
                  } else if constexpr (std::is_integral_v<F> || std::is_enum_v<F>) {
                    const_cast<F&>(f) = static_cast<F>(number());
                  }
                };
                (void)fill;
                (fill(field), ...);
              },
              shape.fields());
        }
      },
      action.payload);
  return action;
}

// The action as one line: its name, then each payload field (texts quoted,
// an optional text in brackets, numbers bare, a set flag "+flag", a secret
// as "<secret>"), then " -> " and the boxed action; or the event it
// dispatches when `events` is set.
inline std::string said(const Action& action, bool events = true) {
  if (const auto* e = action.event(); e && events) return "Dispatch " + e->text();
  auto line = describe(action);
  const auto* tui = action.tui_action();
  if (!tui) return line;
  const auto put = [&](const auto& f) {
    using F = std::remove_cvref_t<decltype(f)>;
    if constexpr (std::is_same_v<F, std::string>) {
      line += " '" + f + "'";
    } else if constexpr (std::is_same_v<F, std::vector<std::string>>) {
      for (const auto& t : f) line += " '" + t + "'";
    } else if constexpr (std::is_same_v<F, std::optional<std::string>>) {
      if (f) line += " [" + *f + "]";
    } else if constexpr (std::is_same_v<F, bool>) {
      if (f) line += " +flag";
    } else if constexpr (std::is_same_v<F, SecretString>) {
      line += " <secret>";
    } else if constexpr (std::is_integral_v<F> || std::is_enum_v<F>) {
      line += " " + std::to_string(static_cast<std::int64_t>(f));
    }
  };
  std::visit(
      [&](const auto& shape) {
        using Shape = std::remove_cvref_t<decltype(shape)>;
        if constexpr (std::is_same_v<Shape, payload::Confirmation>) {
          put(shape.message);
          if (const auto* boxed = shape.then.get()) line += " -> " + said(*boxed, events);
        } else if constexpr (std::is_same_v<Shape, payload::Prompt>) {
          put(shape.title);
          put(shape.initial);
          if (const auto* boxed = shape.on_enter.get()) line += " -> " + said(*boxed, events);
        } else if constexpr (std::is_same_v<Shape, payload::TitledLines>) {
          put(shape.title);
          put(shape.lines);
        } else if constexpr (std::is_same_v<Shape, OpenGitStep>) {
          put(shape.answers());
        } else if constexpr (requires { shape.fields(); }) {
          std::apply([&](const auto&... field) { (put(field), ...); }, shape.fields());
        } else if constexpr (std::is_enum_v<Shape>) {
          put(shape);
        }
      },
      tui->payload);
  return line;
}

}  // namespace mw::tui::testing
