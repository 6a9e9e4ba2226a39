#pragma once
// What the notes panel asks of the back end: the categories to offer, and the filing
// of a note and of its category for a call or a queue interaction. Saves never raise;
// each gives {message, success}.

#include "entities/note.h"
#include "features/dial/domain/categories/category.h"
#include "services/category_service.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <vector>

namespace categories {

using SaveResult = services::CategoryResult;

class CategoryRepository {
 public:
  virtual ~CategoryRepository() = default;
  virtual QCoro::Task<std::vector<Category>> fetchCategories(std::optional<QString> entity) = 0;
  virtual QCoro::Task<SaveResult> createCallCategory(QString callId, std::optional<QString> categoryName) = 0;
  virtual QCoro::Task<SaveResult> createQueueCategory(std::optional<QString> categoryName, QString interactionId) = 0;
  virtual QCoro::Task<SaveResult> createNote(entities::Note note, std::optional<QString> categoryEntity,
                                             std::optional<QString> categoryExternalId) = 0;
};

class CategoryUseCase {
 public:
  explicit CategoryUseCase(std::shared_ptr<CategoryRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<std::vector<Category>> fetchCategories(std::optional<QString> entity) {
    return repository_->fetchCategories(std::move(entity));
  }
  QCoro::Task<SaveResult> createCallCategory(QString callId, std::optional<QString> categoryName) {
    return repository_->createCallCategory(std::move(callId), std::move(categoryName));
  }
  QCoro::Task<SaveResult> createQueueCategory(std::optional<QString> categoryName, QString interactionId) {
    return repository_->createQueueCategory(std::move(categoryName), std::move(interactionId));
  }
  QCoro::Task<SaveResult> createNote(entities::Note note, std::optional<QString> categoryEntity,
                                     std::optional<QString> categoryExternalId) {
    return repository_->createNote(std::move(note), std::move(categoryEntity), std::move(categoryExternalId));
  }

 private:
  std::shared_ptr<CategoryRepository> repository_;
};

}  // namespace categories
