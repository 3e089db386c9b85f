// Teams, their members and invitations, and the workspaces a team shares.
// The application reaches teams through the cloud client directly; here
// they go to the open notebook, which keeps no teams and refuses each call
// as not available without the cloud. Every body is one row of the table
// below: its name, the notebook's operation, the argument that must not be
// empty (refused before the notebook is asked for), its parameters after
// the core and the request's fields made of them.
#include "core/ffi/bodies.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/ffi/conversions.hpp"
#include "core/ffi/helpers.hpp"
#include "core/ffi/outcome.hpp"

namespace mw::ffi::bodies {
namespace {

// Left undefined on purpose of the match below: an operation of another shape, such as one taking
// two arguments or its request by value, stops the build here instead of being called wrongly.
template <class Operation>
struct TeamRequestOf;
// Reads the request type off the member pointer's signature, so a table row never has to name it.
// Owner is deduced on its own, which lets an operation inherited from a base class match as well.
// A const or noexcept member function has a different pointer type and does not match.
template <class Answer, class Owner, class Request>
struct TeamRequestOf<Answer (Owner::*)(const Request&)> {
  using type = Request;
};

// Brings both kinds of answer to the one CallOutcome that the notebook call's lambda returns, so a
// single template serves operations with and without a value.
template <class T>
CallOutcome team_call_outcome(Result<T> result) {
  // The test has to be `if constexpr`: the branch not taken is then never instantiated for this T,
  // and a void result is not put through a value conversion.
  if constexpr (std::is_void_v<T>) {
    // With void there is no value to turn into an Ffi type; just success or the error is passed
    // on.
    return outcome_of_result(std::move(result));
  } else {
    return converted_outcome(std::move(result));
  }
}

// Runs the notebook's operation on a request made of `fields` in its field
// order.
template <auto operation, class... Fields>
std::shared_ptr<CoreFuture> team_notebook_call(const std::shared_ptr<MarblewickCore>& core, Fields... fields) {
  // The fields are moved into the closure because the caller's parameters are gone once this
  // function has returned its future. `mutable` lets the body move them out again, so the closure
  // is good for one run: a second would build its request from moved-from strings. With no fields
  // the pack is empty and nothing but the notebook is needed.
  return core->notebook_call([... fields = std::move(fields)](local::LocalBackend& notebook) mutable {
    using Request = typename TeamRequestOf<decltype(operation)>::type;
    // The braces fill the request by position, not by name. Two neighbouring strings given in the
    // wrong order, say user_id before team_id, still compile and send the wrong ids, so a row's
    // fields must follow the struct's declaration. The brackets around `notebook.*operation` are
    // needed, since a call binds tighter than `.*`.
    return team_call_outcome((notebook.*operation)(Request{std::move(fields)...}));
  });
}

}  // namespace

// Takes the brackets off a list that travelled through the table as one macro argument. The comma
// leading each list is part of it, so an empty list leaves no stray comma: `core MW_TEAM_LIST (,
// std::string team_id)` becomes `core, std::string team_id`, while `core MW_TEAM_LIST ()` becomes
// just `core`.
#define MW_TEAM_LIST(...) __VA_ARGS__
// (name, operation, required, (, parameters...), (, fields...)); `required`
// is an expression true when the call is refused as missing a field.
#define MW_TEAM_BODIES(BODY)                                                                                         \
  BODY(create_team, create_team, name.empty(), (, std::string name, std::optional<std::string> description),          \
       (, std::move(name), std::move(description)))                                                                  \
  BODY(get_team, fetch_team, false, (, std::string team_id), (, std::move(team_id)))                                 \
  BODY(get_team_with_members, fetch_team_with_members, false, (, std::string team_id), (, std::move(team_id)))       \
  BODY(get_user_teams, fetch_user_teams, false, (), ())                                                              \
  BODY(update_team, update_team, false,                                                                              \
       (, std::string team_id, std::optional<std::string> name, std::optional<std::string> description),             \
       (, std::move(team_id), std::move(name), std::move(description)))                                              \
  BODY(delete_team, delete_team, false, (, std::string team_id), (, std::move(team_id)))                             \
  BODY(get_team_members, fetch_team_members, false, (, std::string team_id), (, std::move(team_id)))                 \
  BODY(remove_team_member, remove_team_member, false, (, std::string team_id, std::string user_id),                  \
       (, std::move(team_id), std::move(user_id)))                                                                   \
  BODY(leave_team, leave_team, false, (, std::string team_id), (, std::move(team_id)))                               \
  BODY(update_member_role, update_member_role, false, (, std::string team_id, std::string user_id, FfiTeamRole role), \
       (, std::move(team_id), std::move(user_id), from_ffi(role)))                                                   \
  BODY(transfer_team_ownership, transfer_team_ownership, false, (, std::string team_id, std::string new_owner_id),    \
       (, std::move(team_id), std::move(new_owner_id)))                                                              \
  BODY(invite_to_team, invite_to_team, email.empty(), (, std::string team_id, std::string email, bool send_email),   \
       (, std::move(team_id), std::move(email), send_email))                                                         \
  BODY(get_team_invitations, fetch_team_invitations, false, (, std::string team_id), (, std::move(team_id)))         \
  BODY(get_user_invitations, fetch_user_invitations, false, (), ())                                                  \
  BODY(accept_invitation, accept_invitation, false, (, std::string token), (, std::move(token)))                     \
  BODY(decline_invitation, decline_invitation, false, (, std::string token), (, std::move(token)))                   \
  BODY(decline_invitation_by_id, decline_invitation_by_id, false, (, std::string invitation_id),                     \
       (, std::move(invitation_id)))                                                                                 \
  BODY(cancel_invitation, cancel_invitation, false, (, std::string invitation_id), (, std::move(invitation_id)))     \
  BODY(create_shared_workspace, create_shared_workspace, name.empty(),                                               \
       (, std::string team_id, std::string name, std::optional<std::string> description,                             \
        std::optional<std::string> color, std::optional<std::string> icon),                                          \
       (, std::move(team_id), std::move(name), std::move(description), std::move(color), std::move(icon)))           \
  BODY(get_shared_workspace, fetch_shared_workspace, false, (, std::string workspace_id),                            \
       (, std::move(workspace_id)))                                                                                  \
  BODY(get_team_shared_workspaces, fetch_team_shared_workspaces, false, (, std::string team_id),                     \
       (, std::move(team_id)))                                                                                       \
  BODY(update_shared_workspace, update_shared_workspace, false,                                                      \
       (, std::string workspace_id, std::optional<std::string> name, std::optional<std::string> description,         \
        std::optional<std::string> color, std::optional<std::string> icon),                                          \
       (, std::move(workspace_id), std::move(name), std::move(description), std::move(color), std::move(icon)))      \
  BODY(delete_shared_workspace, delete_shared_workspace, false, (, std::string workspace_id),                        \
       (, std::move(workspace_id)))                                                                                  \
  BODY(add_note_to_shared_workspace, add_note_to_shared_workspace, false,                                            \
       (, std::string workspace_id, std::string note_id), (, std::move(workspace_id), std::move(note_id)))           \
  BODY(remove_note_from_shared_workspace, remove_note_from_shared_workspace, false,                                  \
       (, std::string workspace_id, std::string note_id), (, std::move(workspace_id), std::move(note_id)))           \
  BODY(get_shared_workspace_notes, fetch_shared_workspace_notes, false, (, std::string workspace_id),                \
       (, std::move(workspace_id)))                                                                                  \
  BODY(get_note_shared_workspaces, fetch_note_shared_workspaces, false, (, std::string note_id),                     \
       (, std::move(note_id)))

// Turns one row into one function. For create_team the check reads `if (name.empty())`: the `name`
// inside an argument is the function's parameter and is not replaced by the macro's own `name`.
// The check stands before the fields are moved from, as it must, and tests for emptiness alone, so
// a name of one space passes. A row with `false` goes straight to the notebook. The operation is
// named through `&`, so it must not be overloaded, or `auto` could not be deduced.
#define MW_TEAM_BODY(name, operation, required, parameters, fields)                                                 \
  std::shared_ptr<CoreFuture> name(const std::shared_ptr<MarblewickCore>& core MW_TEAM_LIST parameters) {           \
    if (required) return missing_required_field();                                                                  \
    return team_notebook_call<&local::LocalBackend::operation>(core MW_TEAM_LIST fields);                           \
  }
// Expanded outside the unnamed namespace, so that the functions can be linked to from other
// sources. A row whose parameter types differ from a function's declaration defines a separate
// overload and leaves the declared one without a body. The whole table unfolds on this one line,
// so compiler messages and breakpoints for its functions tend to point here. The helper macros can
// go only afterwards, as they are looked up during this expansion.
MW_TEAM_BODIES(MW_TEAM_BODY)
#undef MW_TEAM_BODY
#undef MW_TEAM_BODIES
#undef MW_TEAM_LIST

}  // namespace mw::ffi::bodies
