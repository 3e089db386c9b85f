#include "desktop/services/dictation/atspi_bus.hpp"

#include <atspi/atspi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/text/utf8.hpp"

namespace mw::services {
namespace {

// A walk for the focused object gives up after this many objects: each
// costs a few blocking calls on the GUI thread, and a large document's tree
// has many thousands.
constexpr int walk_budget = 1000;

struct GObjectUnref {
  void operator()(gpointer object) const noexcept {
    if (object) g_object_unref(object);
  }
};
using Accessible = std::unique_ptr<AtspiAccessible, GObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const noexcept { g_free(memory); }
};

// Whether the bus is set up. libatspi cannot be set up a second time once
// it has been used, but after a set-up that found no bus it can.
bool bus_ready() {
  static std::mutex mutex;
  static bool ready = false;
  std::lock_guard lock(mutex);
  if (ready) return true;
  const int status = atspi_init();
  if (status != 0 && status != 1) {
    // Every other call would now end the process (libatspi aborts on a
    // missing bus), so the set-up is undone until the next try.
    atspi_exit();
    return false;
  }
  // Only fresh answers: the cache follows the bus's events, which nobody
  // here waits for, so cached states would be stale.
  const Accessible desktop(atspi_get_desktop(0));
  if (desktop) atspi_accessible_set_cache_mask(desktop.get(), ATSPI_CACHE_NONE);
  ready = true;
  return true;
}

bool has_state(AtspiAccessible* object, AtspiStateType state) {
  AtspiStateSet* states = atspi_accessible_get_state_set(object);
  if (!states) return false;
  const bool has = atspi_state_set_contains(states, state) != FALSE;
  g_object_unref(states);
  return has;
}

std::vector<Accessible> children_of(AtspiAccessible* object) {
  std::vector<Accessible> out;
  GError* error = nullptr;
  const gint count = atspi_accessible_get_child_count(object, &error);
  if (error) {
    g_error_free(error);
    return out;
  }
  for (gint i = 0; i < count; ++i) {
    Accessible child(atspi_accessible_get_child_at_index(object, i, &error));
    if (error) {
      g_clear_error(&error);
      continue;
    }
    if (child) out.push_back(std::move(child));
  }
  return out;
}

// The focused object at or below `object`, through shown objects only;
// objects that manage their descendants (long lists, tables) are not
// entered.
Accessible focused_below(AtspiAccessible* object, int& budget) {
  if (--budget < 0) return nullptr;
  AtspiStateSet* states = atspi_accessible_get_state_set(object);
  if (!states) return nullptr;
  const bool focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED) != FALSE;
  const bool enter = atspi_state_set_contains(states, ATSPI_STATE_SHOWING) != FALSE &&
                     atspi_state_set_contains(states, ATSPI_STATE_MANAGES_DESCENDANTS) == FALSE;
  g_object_unref(states);
  if (focused) return Accessible(static_cast<AtspiAccessible*>(g_object_ref(object)));
  if (!enter) return nullptr;
  for (auto& child : children_of(object)) {
    if (auto found = focused_below(child.get(), budget)) return found;
  }
  return nullptr;
}

// The focused object of one application: in its active window first.
Accessible focused_in_application(AtspiAccessible* application, int& budget) {
  auto windows = children_of(application);
  for (auto& window : windows) {
    if (!has_state(window.get(), ATSPI_STATE_ACTIVE)) continue;
    if (auto found = focused_below(window.get(), budget)) return found;
  }
  return nullptr;
}

Accessible focused_object(std::optional<std::int32_t> pid) {
  if (!bus_ready()) return nullptr;
  const Accessible desktop(atspi_get_desktop(0));
  if (!desktop) return nullptr;
  const auto own_pid = static_cast<guint>(::getpid());
  int budget = walk_budget;
  for (auto& application : children_of(desktop.get())) {
    GError* error = nullptr;
    const guint application_pid = atspi_accessible_get_process_id(application.get(), &error);
    if (error) {
      g_error_free(error);
      continue;
    }
    // This process answers the bus on the GUI thread, which is waiting here.
    if (application_pid == own_pid) continue;
    if (pid && application_pid != static_cast<guint>(*pid)) continue;
    if (auto found = focused_in_application(application.get(), budget)) return found;
  }
  return nullptr;
}

// One character of UTF-8 text: where it starts and how many UTF-16 units
// it takes.
struct TextCharacter {
  std::size_t byte = 0;
  int units = 1;
};

// The characters of well-formed UTF-8 text; none for anything else.
std::optional<std::vector<TextCharacter>> characters_of(std::string_view text) {
  std::vector<TextCharacter> out;
  for (const utf8::CodePoint c : utf8::code_points(text)) {
    if (!c.well_formed()) return std::nullopt;
    out.push_back({c.offset, c.value >= 0x10000 ? 2 : 1});
  }
  return out;
}

// How a toolkit counts offsets. AT-SPI counts characters; some toolkits
// hand over their UTF-16 positions instead.
enum class OffsetUnit : std::uint8_t { character, utf16 };

int length_in(const std::vector<TextCharacter>& characters, OffsetUnit unit) {
  if (unit == OffsetUnit::character) return static_cast<int>(characters.size());
  int units = 0;
  for (const auto& character : characters) units += character.units;
  return units;
}

// The byte position of `offset` in text of `bytes` bytes; none when the
// offset falls between the two halves of a character.
std::optional<std::size_t> byte_at(const std::vector<TextCharacter>& characters, std::size_t bytes, int offset,
                                   OffsetUnit unit) {
  int at = 0;
  for (const auto& character : characters) {
    if (at == offset) return character.byte;
    at += unit == OffsetUnit::character ? 1 : character.units;
    if (at > offset) return std::nullopt;
  }
  if (at == offset) return bytes;
  return std::nullopt;
}

AtspiInsertion failed(std::string why) { return {.inserted = false, .failure = std::move(why)}; }

}  // namespace

std::optional<AtspiObjectId> atspi_focused_object(std::optional<std::int32_t> pid) {
  const Accessible object = focused_object(pid);
  if (!object) return std::nullopt;
  const AtspiObject* base = ATSPI_OBJECT(object.get());
  if (!base->app || !base->app->bus_name || !base->path) return std::nullopt;
  return AtspiObjectId{.bus_name = base->app->bus_name, .path = base->path};
}

AtspiInsertion atspi_insert_text(std::string_view text, std::optional<std::int32_t> pid) {
  // D-Bus refuses (and libdbus aborts on) a string that is not UTF-8.
  const auto inserted = characters_of(text);
  if (!inserted) return failed("The text is not UTF-8");
  const Accessible object = focused_object(pid);
  if (!object) return failed("No focused element found");
  AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object.get());
  const bool is_editable = editable != nullptr && has_state(object.get(), ATSPI_STATE_EDITABLE);
  if (!is_editable) {
    if (editable) g_object_unref(editable);
    return failed("Focused element is not editable");
  }
  const std::unique_ptr<AtspiEditableText, GObjectUnref> editable_owner(editable);

  // A field without a readable text counts as empty.
  std::string current;
  int count = 0;
  int start = 0;
  int end = 0;
  AtspiText* text_iface = atspi_accessible_get_text_iface(object.get());
  const std::unique_ptr<AtspiText, GObjectUnref> text_owner(text_iface);
  if (text_iface) {
    GError* error = nullptr;
    count = atspi_text_get_character_count(text_iface, &error);
    if (!error && count > 0) {
      const std::unique_ptr<gchar, GFree> value(atspi_text_get_text(text_iface, 0, count, &error));
      if (!error && value) current = value.get();
    }
    if (error) {
      g_clear_error(&error);
      count = 0;
      current.clear();
    }
    const gint caret = atspi_text_get_caret_offset(text_iface, &error);
    g_clear_error(&error);
    start = end = caret >= 0 ? caret : count;
    if (atspi_text_get_n_selections(text_iface, &error) > 0 && !error) {
      if (AtspiRange* range = atspi_text_get_selection(text_iface, 0, &error); range && !error) {
        start = std::min(range->start_offset, range->end_offset);
        end = std::max(range->start_offset, range->end_offset);
        g_free(range);
      }
    }
    g_clear_error(&error);
  }

  const auto characters = characters_of(current);
  if (!characters) return failed("The field's text is not UTF-8");
  OffsetUnit unit = OffsetUnit::character;
  if (count != length_in(*characters, OffsetUnit::character)) {
    if (count != length_in(*characters, OffsetUnit::utf16)) return failed("The field's length disagrees with its text");
    unit = OffsetUnit::utf16;
  }
  start = std::clamp(start, 0, count);
  end = std::clamp(end, start, count);
  const auto from = byte_at(*characters, current.size(), start, unit);
  if (!from) return failed("Offset " + std::to_string(start) + " inside a character, aborting injection");
  const auto to = byte_at(*characters, current.size(), end, unit);
  if (!to) return failed("Selection end offset inside a character, aborting injection");

  std::string value = current.substr(0, *from);
  value.append(text);
  value.append(current, *to);
  GError* error = nullptr;
  // The whole contents, not an insert: toolkits read an insert's length in
  // different units (bytes, UTF-16 units), and a wrong one cuts or pads the
  // text.
  if (!atspi_editable_text_set_text_contents(editable, value.c_str(), &error) || error) {
    g_clear_error(&error);
    return failed("Failed to set value via accessibility");
  }
  if (text_iface) {
    // A caret left where it was is no reason to type the text again.
    atspi_text_set_caret_offset(text_iface, start + length_in(*inserted, unit), &error);
    g_clear_error(&error);
  }
  return {.inserted = true, .failure = {}};
}

std::optional<AtspiScreenRect> atspi_caret_screen_rect(std::optional<std::int32_t> pid) {
  const Accessible object = focused_object(pid);
  if (!object) return std::nullopt;
  const std::unique_ptr<AtspiText, GObjectUnref> text(atspi_accessible_get_text_iface(object.get()));
  if (!text) return std::nullopt;
  GError* error = nullptr;
  const gint caret = atspi_text_get_caret_offset(text.get(), &error);
  if (error || caret < 0) {
    g_clear_error(&error);
    return std::nullopt;
  }
  auto extents_at = [&](gint offset) -> std::optional<AtspiScreenRect> {
    AtspiRect* rect = atspi_text_get_character_extents(text.get(), offset, ATSPI_COORD_TYPE_SCREEN, &error);
    if (error || !rect) {
      g_clear_error(&error);
      if (rect) g_free(rect);
      return std::nullopt;
    }
    const AtspiScreenRect out{.x = rect->x, .y = rect->y, .width = rect->width, .height = rect->height};
    g_free(rect);
    // Toolkits answer an offset they cannot place with nothing, or with -1s.
    if (out.height <= 0 || (out.width <= 0 && out.x <= 0 && out.y <= 0)) return std::nullopt;
    return out;
  };
  if (auto at_caret = extents_at(caret)) return at_caret;
  // A caret after the text has no character of its own: it stands at the
  // last one's right edge.
  if (caret == 0) return std::nullopt;
  auto before = extents_at(caret - 1);
  if (!before) return std::nullopt;
  return AtspiScreenRect{.x = before->x + before->width, .y = before->y, .width = 0, .height = before->height};
}

}  // namespace mw::services
