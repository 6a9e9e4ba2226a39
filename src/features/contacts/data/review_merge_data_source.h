#pragma once
// The review and merge writes over the back end: one contact per request, always with
// allowPartialMatchContact true; a refusal is a Failure, a request that fails outright
// is raised to the caller.

#include <memory>

#include "features/contacts/domain/review_merge_repository.h"

namespace contacts {

class ReviewMergeDataSource {
 public:
  virtual ~ReviewMergeDataSource() = default;
  virtual QCoro::Task<Result<NonCrmValues>> addContact(graphql::InputNonCrmCreateContactInput input) = 0;
  virtual QCoro::Task<Result<NonCrmValues>> updateContact(graphql::InputNonCrmUpdateContactInput input) = 0;
  virtual QCoro::Task<Result<bool>> deleteContact(QString id) = 0;
};

class ReviewMergeRemoteDataSourceImpl final : public ReviewMergeDataSource {
 public:
  QCoro::Task<Result<NonCrmValues>> addContact(graphql::InputNonCrmCreateContactInput input) override;
  QCoro::Task<Result<NonCrmValues>> updateContact(graphql::InputNonCrmUpdateContactInput input) override;
  QCoro::Task<Result<bool>> deleteContact(QString id) override;
};

class ReviewMergeRepositoryImpl final : public ReviewMergeRepository {
 public:
  explicit ReviewMergeRepositoryImpl(std::shared_ptr<ReviewMergeDataSource> source) : source_(std::move(source)) {}
  QCoro::Task<Result<NonCrmValues>> addContact(graphql::InputNonCrmCreateContactInput input) override {
    return source_->addContact(std::move(input));
  }
  QCoro::Task<Result<NonCrmValues>> updateContact(graphql::InputNonCrmUpdateContactInput input) override {
    return source_->updateContact(std::move(input));
  }
  QCoro::Task<Result<bool>> deleteContact(QString id) override { return source_->deleteContact(std::move(id)); }

 private:
  std::shared_ptr<ReviewMergeDataSource> source_;
};

}  // namespace contacts
