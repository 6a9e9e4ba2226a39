#pragma once
// Files a call note with the back end (the createNote mutation). The console line
// names the session and the lengths of what is sent, never the note or the number.

#include "entities/note.h"
#include "services/category_service.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace categories {

class NoteService {
 public:
  QCoro::Task<services::CategoryResult> createNote(entities::Note note, std::optional<QString> categoryEntity,
                                                   std::optional<QString> categoryExternalId);
};

}  // namespace categories
