#pragma once
// The duplicate review's state holder: saves the contact under review anyway (create for
// an empty id, update otherwise) or deletes one similar contact, through the review and
// merge writes, which let the service save although similar contacts exist.

#include "core/bloc/bloc.h"
#include "features/contacts/domain/review_merge_contact.h"
#include "features/contacts/presentation/bloc/review_contact_event.h"
#include "features/contacts/presentation/bloc/review_contact_state.h"

namespace contacts {

class ReviewContactBloc : public core::bloc::Bloc<ReviewContactState> {

 public:
  ReviewContactBloc(ReviewMergeContactUseCase useCase, entities::Contact contact,
                    std::vector<entities::Contact> similarContacts, QObject* parent = nullptr);

  graphql::InputNonCrmCreateContactInput prepareContact() const;
  graphql::InputNonCrmUpdateContactInput prepareUpdateContact() const;

 private:
  void _onInitFetchContactEvent(const InitReviewSimilarContactEvent&);
  QCoro::Task<> _onDeleteSimilarContactEvent(const DeleteReviewSimilarContactEvent& e);
  QCoro::Task<> _onIgnoreSaveSimilarContactEvent(const IgnoreSubmitContactEvent&);
  void fail(const QString& text);

  ReviewMergeContactUseCase useCase_;
  const entities::Contact contact_;
  const std::vector<entities::Contact> similarContacts_;
};

}  // namespace contacts
