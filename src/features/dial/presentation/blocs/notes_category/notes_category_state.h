/*
 * Holds what the state holder can report to its listeners, one alternative of a variant at a time.
 * Each state has just the data of its own step, so the full list, the choice and the draft have to
 * be read from the state holder. Two states are equal when they are the same alternative with
 * equal fields.
 */
#pragma once
// The states of the notes panel's state holder.

#include "entities/note.h"
#include "features/dial/domain/categories/category.h"

#include <variant>
#include <vector>

namespace notes_category {

struct CategoryInitial {
  friend bool operator==(const CategoryInitial&, const CategoryInitial&) = default;
};
struct CategoryLoadedState {
  std::vector<categories::Category> categories;
  friend bool operator==(const CategoryLoadedState&, const CategoryLoadedState&) = default;
};
struct CategorySelectedState {
  categories::Category category;
  friend bool operator==(const CategorySelectedState&, const CategorySelectedState&) = default;
};
struct NoteEnteredState {
  QString text;
  friend bool operator==(const NoteEnteredState&, const NoteEnteredState&) = default;
};
struct NoteSavingDraftState {
  entities::Note note;
  friend bool operator==(const NoteSavingDraftState&, const NoteSavingDraftState&) = default;
};
// success and message describe the note's save, not the category's; note is the applied note
// stamped with the time the saves finished, and it is filled on failure too.
struct NoteSavedOrFailedState {
  bool success = false;
  QString message;
  entities::Note note;
  friend bool operator==(const NoteSavedOrFailedState&, const NoteSavedOrFailedState&) = default;
};

using NotesCategoryState = std::variant<CategoryInitial, CategoryLoadedState, CategorySelectedState, NoteEnteredState,
                                        NoteSavingDraftState, NoteSavedOrFailedState>;

}  // namespace notes_category
