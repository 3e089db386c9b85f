/*
 * Turns keys and events into their text and debug forms. The name tables, the code table and the
 * field writers are all expanded from the macro lists in the header, so a key's kind or a
 * variant's index picks the matching entry directly. An Event's forms are made by visiting its
 * value with EventText or EventDebug, which wrap what the carried value says of itself. Stream
 * output uses the debug form, while fmt uses the text form.
 */
#include "core/event/event.hpp"

#include <fmt/format.h>

#include <array>
#include <ostream>

#include "core/data/json/json.hpp"
#include "core/event/debug_fields.hpp"

namespace mw {
namespace {

// Entries follow the order of Kind's enumerators, which come from the same list, so a kind's
// numeric value is its index here.
#define MW_KEY_NAME(Name, code) std::string_view(#Name),
constexpr std::array key_names = {MW_KEYS(MW_KEY_NAME)};
#undef MW_KEY_NAME

// The braces make a listed code that doesn't fit in one byte a compile error instead of a silent
// truncation.
#define MW_KEY_CODE(Name, code) std::uint8_t{code},
constexpr std::array key_codes = {MW_KEYS(MW_KEY_CODE)};
#undef MW_KEY_CODE

// The field macro is passed empty, so the fields shrink to parenthesised leftovers that the `...`
// swallows, and only the name is kept.
#define MW_EVENT_NAME(Name, ...) std::string_view(#Name),
constexpr std::array entry_names = {MW_ENTRY_EVENTS(MW_EVENT_NAME, )};
constexpr std::array notebook_names = {MW_NOTEBOOK_EVENTS(MW_EVENT_NAME, )};
#undef MW_EVENT_NAME

// text() indexes these tables with value.index() and no bounds check, so a table shorter than its
// variant would be read past its end.
static_assert(entry_names.size() == std::variant_size_v<EntryEvent::Value>);
static_assert(notebook_names.size() == std::variant_size_v<NotebookEvent::Value>);


// The field's own identifier becomes its label, so renaming a field in the list also changes the
// debug form.
#define MW_EVENT_WRITE_FIELD(type, name) writer.add(#name, event.name);
// Makes one write_fields overload per variant. AddFileNote's body, for instance, becomes an add
// for `name` and then one for `path`; variants without fields get an empty body, hence the
// maybe_unused marks.
#define MW_ENTRY_WRITE(Name, ...)                                                                           \
  void write_fields([[maybe_unused]] DebugFields& writer, [[maybe_unused]] const EntryEvent::Name& event) { \
    __VA_ARGS__                                                                                             \
  }
#define MW_NOTEBOOK_WRITE(Name, ...)                                                                           \
  void write_fields([[maybe_unused]] DebugFields& writer, [[maybe_unused]] const NotebookEvent::Name& event) { \
    __VA_ARGS__                                                                                                \
  }
MW_ENTRY_EVENTS(MW_ENTRY_WRITE, MW_EVENT_WRITE_FIELD)
MW_NOTEBOOK_EVENTS(MW_NOTEBOOK_WRITE, MW_EVENT_WRITE_FIELD)
#undef MW_NOTEBOOK_WRITE
#undef MW_ENTRY_WRITE
#undef MW_EVENT_WRITE_FIELD

template <class E>
std::string debug_of(const E& event) {
  // The variant's name opens the output, and the visit picks the write_fields overload for the
  // alternative held. With no fields added, finish() leaves the bare name: `RemoveNote`, but
  // `AddNote { name: "Plan" }`.
  DebugFields writer(event.text());
  std::visit([&](const auto& variant) { write_fields(writer, variant); }, event.value);
  return std::move(writer).finish();
}

}  // namespace

// ---- keys ------------------------------------------------------------------

std::string_view Key::text() const noexcept { return key_names[static_cast<std::size_t>(kind_)]; }

std::string Key::debug() const {
  if (kind_ == Kind::Num) return "Num(" + std::to_string(position_) + ")";
  return std::string(text());
}

// Codes stay distinct only while a digit's position keeps to 0 to 9: the listed codes start at 10,
// so a position of 10 would read as A.
std::uint8_t key_code(Key key) noexcept {
  // Digits share the low codes, one per position, so the table's entry for
  // Num stands for none of them.
  if (key.kind() == Key::Num) return key.position();
  // Kind values count from 0 and skip nothing, while codes start at 10: G is the sixth key, so
  // index 5 gives 15.
  return key_codes[static_cast<std::size_t>(key.kind())];
}

std::ostream& operator<<(std::ostream& out, Key key) { return out << key.debug(); }

// ---- entry and notebook events ---------------------------------------------

std::string_view EntryEvent::text() const noexcept { return entry_names[value.index()]; }
std::string EntryEvent::debug() const { return debug_of(*this); }

std::ostream& operator<<(std::ostream& out, const EntryEvent& event) { return out << event.debug(); }

std::string_view NotebookEvent::text() const noexcept { return notebook_names[value.index()]; }
std::string NotebookEvent::debug() const { return debug_of(*this); }

std::ostream& operator<<(std::ostream& out, const NotebookEvent& event) { return out << event.debug(); }

// ---- the event -------------------------------------------------------------

namespace {

// std::visit needs an overload that accepts each alternative of Event::Value, so a new alternative
// that none accepts fails to compile, here and in EventDebug.
struct EventText {
  std::string operator()(Key key) const { return "Key::" + std::string(key.text()); }
  std::string operator()(const EntryEvent& e) const { return "Entry::" + std::string(e.text()); }
  std::string operator()(const NotebookEvent& e) const { return "Notebook::" + std::string(e.text()); }
  // Unlike the entry and notebook forms, this text carries the event's payload, such as the path.
  std::string operator()(const FileSystemEvent& e) const { return "FileSystem::" + e.text(); }
  std::string operator()(Event::Cancel) const { return "Cancel"; }
};

// Each carried value's debug form is nested in the name of its group: the digit key at position 3
// becomes "Key(Num(3))".
struct EventDebug {
  std::string operator()(Key key) const { return "Key(" + key.debug() + ")"; }
  std::string operator()(const EntryEvent& e) const { return "Entry(" + e.debug() + ")"; }
  std::string operator()(const NotebookEvent& e) const { return "Notebook(" + e.debug() + ")"; }
  // The file-system event's text form already shows its fields, so it serves for the debug form
  // too.
  std::string operator()(const FileSystemEvent& e) const { return "FileSystem(" + e.text() + ")"; }
  std::string operator()(Event::Cancel) const { return "Cancel"; }
};

}  // namespace

std::string Event::text() const { return std::visit(EventText{}, value); }
std::string Event::debug() const { return std::visit(EventDebug{}, value); }

std::ostream& operator<<(std::ostream& out, const Event& event) { return out << event.debug(); }

}  // namespace mw

// Parsing is inherited from the string_view formatter, so width and alignment work as for strings:
// "{:>3}" pads J to "  J". A digit key prints as "Num", without its position.
fmt::format_context::iterator fmt::formatter<mw::Key>::format(mw::Key key, fmt::format_context& ctx) const {
  return fmt::formatter<std::string_view>::format(key.text(), ctx);
}

fmt::format_context::iterator fmt::formatter<mw::EntryEvent>::format(const mw::EntryEvent& event,
                                                                     fmt::format_context& ctx) const {
  return fmt::formatter<std::string_view>::format(event.text(), ctx);
}

fmt::format_context::iterator fmt::formatter<mw::NotebookEvent>::format(const mw::NotebookEvent& event,
                                                                        fmt::format_context& ctx) const {
  return fmt::formatter<std::string_view>::format(event.text(), ctx);
}

fmt::format_context::iterator fmt::formatter<mw::Event>::format(const mw::Event& event,
                                                                fmt::format_context& ctx) const {
  // text() returns a temporary string here, not a view into a static table. It lives until the end
  // of the full expression, by which time its characters have been copied to the output.
  return fmt::formatter<std::string_view>::format(event.text(), ctx);
}
