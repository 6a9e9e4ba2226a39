/*
 * Turns a call note and its category into the createNote mutation and reports the outcome as a
 * text with a flag. Standard exceptions are caught and become a result too, so the caller has one
 * form to handle.
 */
#include "features/dial/data/categories/note_service.h"

#include "graphql/operations.h"
#include "services/service_support.h"

namespace categories {

using services::console;

// The text is "true" or "false" when the back end answered and an error message when the request
// failed. Only the flag tells success in all cases.
QCoro::Task<services::CategoryResult> NoteService::createNote(entities::Note note,
                                                              std::optional<QString> categoryEntity,
                                                              std::optional<QString> categoryExternalId) {
  try {
    graphql::InputCreateNoteInput::Args args;
    args.sessionId = note.sessionId;
    args.callCategory = note.callCategory.value_or(QString());
    // The default applies only to an absent subject; one that is present but empty is sent empty.
    args.subject = note.subject.value_or(QStringLiteral("Call Note"));
    args.contactId = note.contactId.value_or(QString());
    args.notes = note.notes;
    args.participantPhoneNumber = note.participantPhoneNumber.value_or(QString());
    // Unlike the texts above, an absent category id or entity stays absent and does not become an
    // empty text.
    args.callCategoryExternalId = categoryExternalId;
    args.callCategoryEntity = categoryEntity;
    const graphql::InputCreateNoteInput input(args);
    console(QStringLiteral("NoteService: createNote: sessionId: %1, notes: %2 characters, participantPhoneNumber: %3 "
                           "characters")
                .arg(note.sessionId)
                .arg(note.notes.size())
                .arg(note.participantPhoneNumber.value_or(QString()).size()));
    // A named local, so the input lives in the coroutine's frame until the request has finished.
    const std::optional<graphql::InputCreateNoteInput> sent = input;
    const graphql::MutationNoteResult result = co_await graphql::Mutation::createNote(sent);
    co_return services::CategoryResult{result.success ? QStringLiteral("true") : QStringLiteral("false"),
                                       result.success};
  } catch (const std::exception& e) {
    const QString message = QStringLiteral("Error in saving note ") + services::errorText(e);
    console(message);
    co_return services::CategoryResult{message, false};
  }
}

}  // namespace categories
