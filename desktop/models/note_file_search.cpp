/*
 * Picks the editor's next step from a finished search by a fixed order of tests, the first match
 * winning. Removal has its own rules in plan_remove, a closed screen gets an empty plan, competing
 * files offer a choice, and the rest goes by the reason for the search.
 */
#include "desktop/models/note_file_search.hpp"

namespace mw::models::file_search {

namespace {

Plan plan_remove(const Found& found, bool closed) noexcept {
  // Has to come first: without an answer `there` is false too, and the tests below could reach
  // delete_note.
  if (!found.answered) return {.stop_deleting = true, .step = Step::tell_search_error};
  if (!found.there && found.claimants) return {.stop_deleting = true, .step = Step::offer_choice};
  if (!found.there) return {.step = Step::delete_note};
  // The file exists but no screen is left to ask on, so the deletion stops without a step.
  if (closed) return {.stop_deleting = true};
  return {.follow = true, .stop_deleting = true, .step = Step::confirm_delete};
}

}  // namespace

Plan plan(Why why, const Found& found, bool closed, bool load_failed) noexcept {
  if (why == Why::before_remove) return plan_remove(found, closed);
  if (closed) return {};
  Plan plan{.follow = found.there && !found.watched, .forget_save_error = why == Why::save_failed};
  const bool claimed = found.answered && !found.there && found.claimants;
  // A save that wrote has found its file; the others are no claim on it.
  if (claimed && why != Why::after_save) {
    plan.step = Step::offer_choice;
    return plan;
  }
  switch (why) {
    case Why::after_save:
      if (found.there) plan.step = Step::own_write_done;
      break;
    case Why::went:
      plan.step = found.there ? Step::changed_here : Step::offer_gone;
      break;
    case Why::save_failed:
      plan.step = found.there ? Step::tell_save_error : Step::offer_gone;
      break;
    case Why::load_failed:
      // Renamed between the read and the search.
      if (found.there && load_failed) plan.step = Step::reload;
      break;
    case Why::before_remove:
      // Answered by plan_remove above; the case keeps the switch complete.
      break;
  }
  return plan;
}

}  // namespace mw::models::file_search
