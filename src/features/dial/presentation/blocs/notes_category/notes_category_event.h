/*
 * Carries the user's actions on the notes panel to the handlers of the state holder as plain
 * values. Most carry a complete note, from which the handler keeps a draft or saves, so it need
 * not ask the panel for anything. Equality is defined for each event.
 */
#pragma once
// What the notes panel tells its state holder.

#include "entities/note.h"
#include "features/dial/domain/categories/category.h"

#include <optional>

namespace notes_category {

struct CategoryFetchEvent {
  // None and a generic type both fetch without a filter, but they differ afterwards in how the
  // first choice is made.
  std::optional<QString> entityType;
  std::optional<QString> crmIntegrationName;
  friend bool operator==(const CategoryFetchEvent&, const CategoryFetchEvent&) = default;
};

struct CategorySelectedEvent {
  categories::Category category;
  entities::Note note;
  friend bool operator==(const CategorySelectedEvent&, const CategorySelectedEvent&) = default;
};

// Equal when the notes are: the text as typed is not compared.
struct OnNoteChangeEvent {
  QString text;
  entities::Note note;
  friend bool operator==(const OnNoteChangeEvent& a, const OnNoteChangeEvent& b) { return a.note == b.note; }
};

struct OnSaveDraftClickedEvent {
  entities::Note note;
  friend bool operator==(const OnSaveDraftClickedEvent&, const OnSaveDraftClickedEvent&) = default;
};

struct OnApplyClickedEvent {
  entities::Note note;
  friend bool operator==(const OnApplyClickedEvent&, const OnApplyClickedEvent&) = default;
};

struct ResetNoteEvent {
  friend bool operator==(const ResetNoteEvent&, const ResetNoteEvent&) = default;
};

}  // namespace notes_category
