/*
 * Sorts the siblings of the tree and gathers a folder's notes out of its nodes. Both sorts run
 * through one template, which splits the elements into four groups, stable-sorts three of them
 * with the order's own comparisons and joins the groups again. Those comparisons end in one text
 * comparison that asks an ICU collator, made once per order and shared as const by its copies.
 * When there is no collator, or it reports an error, case folded text decides instead, so a sort
 * still gets an answer.
 */
#include "desktop/views/tree/model/tree_order.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

namespace mw::views::tree {

namespace {

// Null only when the root collator cannot be made either; text_precedes checks for that on each
// call.
std::shared_ptr<const icu::Collator> sibling_collator(const icu::Locale& locale) {
  // A C or POSIX environment names ICU's POSIX locale, whose collation puts
  // every capital before every small letter: the root's ignores case.
  const bool posix = std::strcmp(locale.getVariant(), "POSIX") == 0;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(posix ? icu::Locale::getRoot() : locale, status));
  if (U_FAILURE(status) || !collator) {
    // ICU functions return at once when handed a status that already failed, so the second try
    // needs a fresh one.
    status = U_ZERO_ERROR;
    collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !collator) return nullptr;
  }
  // Accents count, letter case does not.
  collator->setStrength(icu::Collator::SECONDARY);
  return collator;
}

// Folders, pinned notes, unpinned notes, then the other kinds, each in the
// given order; `item_of` reads the item of an element.
template <class T, class ItemOf>
std::vector<T> in_sibling_order(std::vector<T> elements, const TreeOrder& order, ItemOf item_of) {
  // Example: unpinned note b, folder Z, pinned note c and folder a come out as a, Z, c, b.
  std::vector<T> folders;
  std::vector<T> pinned;
  std::vector<T> unpinned;
  std::vector<T> others;
  for (auto& element : elements) {
    const models::TreeItem& item = item_of(element);
    if (item.is_directory()) {
      folders.push_back(std::move(element));
    } else if (const auto* row = std::get_if<models::TreeItem::NoteRow>(&item.value)) {
      (row->note.is_pinned ? pinned : unpinned).push_back(std::move(element));
    } else {
      others.push_back(std::move(element));
    }
  }
  std::stable_sort(folders.begin(), folders.end(),
                   [&](const T& a, const T& b) { return order.folder_precedes(item_of(a), item_of(b)); });
  const auto by_note = [&](const T& a, const T& b) { return order.note_precedes(item_of(a), item_of(b)); };
  std::stable_sort(pinned.begin(), pinned.end(), by_note);
  std::stable_sort(unpinned.begin(), unpinned.end(), by_note);

  std::vector<T> sorted;
  // Moving the elements out leaves the vector's length alone, so its size still counts all of
  // them.
  sorted.reserve(elements.size());
  for (auto* group : {&folders, &pinned, &unpinned, &others}) {
    std::move(group->begin(), group->end(), std::back_inserter(sorted));
  }
  return sorted;
}

// Matches on the note's own directory_id, not on the node it hangs under, so the walk goes through
// all children instead of stopping at the folder.
void collect_notes_in_folder(std::string_view folder_id, const std::vector<TreeNode>& nodes,
                             std::vector<models::Note>& into) {
  for (const auto& node : nodes) {
    if (const auto* row = std::get_if<models::TreeItem::NoteRow>(&node.item.value)) {
      if (row->note.directory_id == folder_id) into.push_back(row->note);
    }
    collect_notes_in_folder(folder_id, node.children, into);
  }
}

}  // namespace

TreeOrder::TreeOrder() : TreeOrder(icu::Locale::getDefault()) {}

TreeOrder::TreeOrder(const icu::Locale& locale) : collator_(sibling_collator(locale)) {}

bool TreeOrder::text_precedes(std::string_view a, std::string_view b) const {
  // A StringPiece only points at the caller's bytes and takes a 32-bit length, hence the cast.
  const icu::StringPiece left(a.data(), static_cast<std::int32_t>(a.size()));
  const icu::StringPiece right(b.data(), static_cast<std::int32_t>(b.size()));
  if (collator_) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator_->compareUTF8(left, right, status);
    // A failed comparison falls through to the folded one below.
    if (U_SUCCESS(status)) return result == UCOL_LESS;
  }
  // Without collation data: case folded code points.
  return icu::UnicodeString::fromUTF8(left).caseCompare(icu::UnicodeString::fromUTF8(right), U_FOLD_CASE_DEFAULT) < 0;
}

bool TreeOrder::folder_precedes(const models::TreeItem& a, const models::TreeItem& b) const {
  const auto* left = std::get_if<models::TreeItem::DirectoryRow>(&a.value);
  const auto* right = std::get_if<models::TreeItem::DirectoryRow>(&b.value);
  return left && right && text_precedes(left->directory.name, right->directory.name);
}

bool TreeOrder::note_precedes(const models::TreeItem& a, const models::TreeItem& b) const {
  const auto* left = std::get_if<models::TreeItem::NoteRow>(&a.value);
  const auto* right = std::get_if<models::TreeItem::NoteRow>(&b.value);
  // Answering false both ways makes the two count as equal, which a stable sort leaves in place.
  if (!left || !right) return false;
  // Positions 0 and 1000 settle it without the names; two notes at 1000 are told apart by display
  // name.
  if (left->note.sort_order != right->note.sort_order) return left->note.sort_order < right->note.sort_order;
  return text_precedes(left->note.display_name(), right->note.display_name());
}

std::vector<models::TreeItem> TreeOrder::sorted_items(std::vector<models::TreeItem> items) const {
  return in_sibling_order(std::move(items), *this,
                          [](const models::TreeItem& item) -> const models::TreeItem& { return item; });
}

std::vector<TreeNode> TreeOrder::sorted_nodes(std::vector<TreeNode> nodes) const {
  return in_sibling_order(std::move(nodes), *this,
                          [](const TreeNode& node) -> const models::TreeItem& { return node.item; });
}

std::vector<models::Note> notes_in_folder(std::string_view folder_id, const std::vector<TreeNode>& nodes) {
  std::vector<models::Note> notes;
  collect_notes_in_folder(folder_id, nodes, notes);
  return notes;
}

std::vector<models::Note> by_sort_order(std::vector<models::Note> notes) {
  std::stable_sort(notes.begin(), notes.end(),
                   [](const models::Note& a, const models::Note& b) { return a.sort_order < b.sort_order; });
  return notes;
}

}  // namespace mw::views::tree
