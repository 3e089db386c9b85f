// Tags and workspaces of the open notebook, and the links of notes to them.
// The two kinds share every step; they differ only in the store operations
// called and the records answered, which `TagCalls` and `WorkspaceCalls`
// name. The store applies every rule (trimmed unique names, each kind's name
// and description checks, the tag links' limit per note, ids as UUIDs), so
// the bodies only convert.
#include "core/ffi/bodies.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ffi/conversions.hpp"
#include "core/ffi/helpers.hpp"
#include "core/ffi/outcome.hpp"

namespace mw::ffi::bodies {
namespace {

// The store operations of one kind, by its names in the singular and plural.
#define MW_LABEL_CALLS(singular, plural)                                       \
  static constexpr auto list = &local::LocalBackend::fetch_##plural;           \
  static constexpr auto get = &local::LocalBackend::fetch_##singular;          \
  static constexpr auto add = &local::LocalBackend::add_##singular;            \
  static constexpr auto update = &local::LocalBackend::update_##singular;      \
  static constexpr auto remove = &local::LocalBackend::remove_##singular;      \
  static constexpr auto of_note = &local::LocalBackend::fetch_note_##plural;   \
  static constexpr auto link = &local::LocalBackend::add_note_##singular;      \
  static constexpr auto unlink = &local::LocalBackend::remove_note_##singular; \
  static constexpr auto all_links = &local::LocalBackend::fetch_all_note_##plural;

// Never instantiated: it is a compile-time argument to the templates below, which reach the store
// through its static member pointers. `Association` is the one record type the shared code has to
// build itself, in `get_all_note_labels`.
struct TagCalls {
  using Association = FfiNoteTagAssociation;
  // Pastes the two names into the store's method names: `list` becomes `fetch_tags`, `get` becomes
  // `fetch_tag`, `of_note` becomes `fetch_note_tags`, `link` becomes `add_note_tag` and
  // `all_links` becomes `fetch_all_note_tags`. A store method renamed on its own therefore fails
  // to compile here.
  MW_LABEL_CALLS(tag, tags)
};

// Has to offer the same member names as `TagCalls`, because the templates look them up by name on
// whichever struct they are given.
struct WorkspaceCalls {
  using Association = FfiNoteWorkspaceAssociation;
  // The same nine pointers for the other kind, such as `fetch_workspaces` for `list` and
  // `remove_note_workspace` for `unlink`.
  MW_LABEL_CALLS(workspace, workspaces)
};

#undef MW_LABEL_CALLS

// Finds the request type an operation takes, so that callers need not name it. The general form is
// left undefined: an operation of another shape than the one below stops the build.
template <class Operation>
struct LabelRequestOf;
// Matches a non-const member function of the notebook with exactly one parameter, a const
// reference, and deduces `Request` from it.
template <class Answer, class Request>
struct LabelRequestOf<Answer (local::LocalBackend::*)(const Request&)> {
  using type = Request;
};

// Runs the store operation on a request made of `fields` in its field order,
// which is the same for both kinds (ids first, then name and the optional
// texts).
template <auto operation, class... Fields>
auto run_label_operation(local::LocalBackend& notebook, Fields... fields) {
  using Request = typename LabelRequestOf<decltype(operation)>::type;
  // The fields fill the request by position, not by name, so the order of the arguments is the
  // contract. Several neighbours share a type (color and icon, note id and label id): swapping
  // them still compiles and sends the wrong values. With no fields this is `Request{}`.
  return (notebook.*operation)(Request{std::move(fields)...});
}

// Needs no input, so its body captures nothing and builds an empty request.
template <class Calls>
std::shared_ptr<CoreFuture> list_labels(const std::shared_ptr<MarblewickCore>& core) {
  // The body works on the notebook that `notebook_call` hands it and keeps no reference of its own
  // to one.
  return core->notebook_call(
      [](local::LocalBackend& notebook) { return converted_outcome(run_label_operation<Calls::list>(notebook)); });
}

// The id is not checked here; an empty or malformed one goes to the store, whose error becomes the
// call's answer.
template <class Calls>
std::shared_ptr<CoreFuture> get_label(const std::shared_ptr<MarblewickCore>& core, std::string id) {
  // The body owns its id: it answers through a future and must not depend on this function's
  // parameter still being alive.
  return core->notebook_call([id = std::move(id)](local::LocalBackend& notebook) {
    // The lambda is not mutable, so its captured id is const and the by-value parameter of
    // `run_label_operation` receives a copy.
    return converted_outcome(run_label_operation<Calls::get>(notebook, id));
  });
}

// The only one of these templates that refuses input itself. With the name "" the answer comes
// from `missing_required_field`; with " " the call goes on to the store.
template <class Calls>
std::shared_ptr<CoreFuture> create_label(const std::shared_ptr<MarblewickCore>& core, std::string name,
                                         std::optional<std::string> description, std::optional<std::string> color,
                                         std::optional<std::string> icon) {
  // Refused before the notebook is asked for, so also while none is open; a
  // name of blanks only is the name rule's to refuse.
  if (name.empty()) return missing_required_field();
  // The captures move the name away, so the emptiness check has to stay above this line.
  return core->notebook_call([name = std::move(name), description = std::move(description), color = std::move(color),
                              icon = std::move(icon)](local::LocalBackend& notebook) {
    // Four fields in the request's order: name, description, color, icon. The last three have the
    // same type, so the compiler would not notice a swap.
    return converted_outcome(run_label_operation<Calls::add>(notebook, name, description, color, icon));
  });
}

// Every field but the id is optional, and an absent one is passed on as absent. Unlike in
// `create_label`, a name that is present but empty is not refused here and reaches the store.
template <class Calls>
std::shared_ptr<CoreFuture> update_label(const std::shared_ptr<MarblewickCore>& core, std::string id,
                                         std::optional<std::string> name, std::optional<std::string> description,
                                         std::optional<std::string> color, std::optional<std::string> icon) {
  return core->notebook_call([id = std::move(id), name = std::move(name), description = std::move(description),
                              color = std::move(color), icon = std::move(icon)](local::LocalBackend& notebook) {
    // The id comes first, which shifts the other four one place from their order in
    // `create_label`.
    return converted_outcome(run_label_operation<Calls::update>(notebook, id, name, description, color, icon));
  });
}

// Its answer goes through `outcome_of_result`, as in `change_note_label`, where the bodies that
// return records use `converted_outcome`.
template <class Calls>
std::shared_ptr<CoreFuture> delete_label(const std::shared_ptr<MarblewickCore>& core, std::string id) {
  return core->notebook_call([id = std::move(id)](local::LocalBackend& notebook) {
    return outcome_of_result(run_label_operation<Calls::remove>(notebook, id));
  });
}

// Asks about one note; `get_all_note_labels` answers for all linked notes in a single call, which
// spares a caller one call per note.
template <class Calls>
std::shared_ptr<CoreFuture> get_note_labels(const std::shared_ptr<MarblewickCore>& core, std::string note_id) {
  return core->notebook_call([note_id = std::move(note_id)](local::LocalBackend& notebook) {
    return converted_outcome(run_label_operation<Calls::of_note>(notebook, note_id));
  });
}

// Takes the operation itself instead of a `Calls` struct, so linking and unlinking share this
// body; the macro below passes `Calls::link` or `Calls::unlink`.
template <auto operation>
std::shared_ptr<CoreFuture> change_note_label(const std::shared_ptr<MarblewickCore>& core, std::string note_id,
                                              std::string id) {
  return core->notebook_call([note_id = std::move(note_id), id = std::move(id)](local::LocalBackend& notebook) {
    // The note's id goes before the label's. Both are strings, so only this order keeps them
    // apart.
    return outcome_of_result(run_label_operation<operation>(notebook, note_id, id));
  });
}

// One association per linked note, its labels in the order of its links: a
// label linked twice is listed twice.
template <class Calls>
std::shared_ptr<CoreFuture> get_all_note_labels(const std::shared_ptr<MarblewickCore>& core) {
  // Spelled out rather than left to `converted_outcome`, because each entry has to be rebuilt as
  // the kind's own `Association`.
  return core->notebook_call([](local::LocalBackend& notebook) {
    auto by_note = run_label_operation<Calls::all_links>(notebook);
    // Must come before the entries are touched: `by_note` holds no value on failure, and
    // dereferencing it then would be undefined behaviour.
    if (!by_note) return CallOutcome::failed(FfiError::from(by_note.error()));
    std::vector<typename Calls::Association> associations;
    associations.reserve(by_note->size());
    // The labels can be moved out because `by_note` is local and not read again. Two notes with
    // two labels and one label give two associations, of two records and one; no links at all give
    // an empty list, which is still a success.
    for (auto& [note_id, labels] : *by_note) associations.push_back({note_id, to_ffi(std::move(labels))});
    return outcome_of<std::vector<typename Calls::Association>>(std::move(associations));
  });
}

}  // namespace

// The nine calls of one kind, by its names in the singular and plural.
#define MW_LABEL_BODIES(singular, plural, Calls)                                                                       \
  std::shared_ptr<CoreFuture> list_##plural(const std::shared_ptr<MarblewickCore>& core) {                             \
    return list_labels<Calls>(core);                                                                                   \
  }                                                                                                                    \
  std::shared_ptr<CoreFuture> get_##singular(const std::shared_ptr<MarblewickCore>& core, std::string id) {            \
    return get_label<Calls>(core, std::move(id));                                                                      \
  }                                                                                                                    \
  std::shared_ptr<CoreFuture> create_##singular(const std::shared_ptr<MarblewickCore>& core, std::string name,         \
                                                std::optional<std::string> description,                                \
                                                std::optional<std::string> color, std::optional<std::string> icon) {   \
    return create_label<Calls>(core, std::move(name), std::move(description), std::move(color), std::move(icon));      \
  }                                                                                                                    \
  std::shared_ptr<CoreFuture> update_##singular(                                                                       \
      const std::shared_ptr<MarblewickCore>& core, std::string id, std::optional<std::string> name,                    \
      std::optional<std::string> description, std::optional<std::string> color, std::optional<std::string> icon) {     \
    return update_label<Calls>(core, std::move(id), std::move(name), std::move(description), std::move(color),         \
                               std::move(icon));                                                                       \
  }                                                                                                                    \
  std::shared_ptr<CoreFuture> delete_##singular(const std::shared_ptr<MarblewickCore>& core, std::string id) {         \
    return delete_label<Calls>(core, std::move(id));                                                                   \
  }                                                                                                                    \
  std::shared_ptr<CoreFuture> get_note_##plural(const std::shared_ptr<MarblewickCore>& core, std::string note_id) {    \
    return get_note_labels<Calls>(core, std::move(note_id));                                                           \
  }                                                                                                                    \
  std::shared_ptr<CoreFuture> add_note_##singular(const std::shared_ptr<MarblewickCore>& core, std::string note_id,    \
                                                  std::string id) {                                                    \
    return change_note_label<Calls::link>(core, std::move(note_id), std::move(id));                                    \
  }                                                                                                                    \
  std::shared_ptr<CoreFuture> remove_note_##singular(const std::shared_ptr<MarblewickCore>& core, std::string note_id, \
                                                     std::string id) {                                                 \
    return change_note_label<Calls::unlink>(core, std::move(note_id), std::move(id));                                  \
  }                                                                                                                    \
  std::shared_ptr<CoreFuture> get_all_note_##plural(const std::shared_ptr<MarblewickCore>& core) {                     \
    return get_all_note_labels<Calls>(core);                                                                           \
  }

// Defines the functions callers use, such as `list_tags`, `add_note_tag` and `get_all_note_tags`,
// outside the unnamed namespace so that other sources can link to them. Each only forwards to its
// template, which is instantiated here.
MW_LABEL_BODIES(tag, tags, TagCalls)
MW_LABEL_BODIES(workspace, workspaces, WorkspaceCalls)

#undef MW_LABEL_BODIES

// The notes are read from the store alone: their files stay closed.
std::shared_ptr<CoreFuture> get_workspace_notes(const std::shared_ptr<MarblewickCore>& core, std::string workspace_id) {
  // Written by hand because it exists for workspaces only, so it has no place in the macro that
  // serves both kinds.
  return core->notebook_call([workspace_id = std::move(workspace_id)](local::LocalBackend& notebook) {
    return converted_outcome(notebook.fetch_notes_by_workspace({.workspace_id = workspace_id}));
  });
}

}  // namespace mw::ffi::bodies
