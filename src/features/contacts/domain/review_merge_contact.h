#pragma once
// The use case of the duplicate review and the contact merge: each screen builds its
// own chain (a remote data source, a repository over it, this over that).

#include <memory>

#include "features/contacts/data/review_merge_data_source.h"

namespace contacts {

class ReviewMergeContactUseCase {
 public:
  explicit ReviewMergeContactUseCase(std::shared_ptr<ReviewMergeRepository> repository)
      : repository_(std::move(repository)) {}
  // The chain over the back end.
  static ReviewMergeContactUseCase overBackEnd() {
    return ReviewMergeContactUseCase(
        std::make_shared<ReviewMergeRepositoryImpl>(std::make_shared<ReviewMergeRemoteDataSourceImpl>()));
  }

  QCoro::Task<Result<NonCrmValues>> addContact(graphql::InputNonCrmCreateContactInput input) {
    return repository_->addContact(std::move(input));
  }
  QCoro::Task<Result<NonCrmValues>> updateContact(graphql::InputNonCrmUpdateContactInput input) {
    return repository_->updateContact(std::move(input));
  }
  QCoro::Task<Result<bool>> deleteContact(QString id) { return repository_->deleteContact(std::move(id)); }

 private:
  std::shared_ptr<ReviewMergeRepository> repository_;
};

}  // namespace contacts
