/*
 * Implements the domain's repository interface with three services held by value; each request
 * goes to one of them, and nothing else is kept between requests.
 */
#pragma once
// The notes panel's repository over the category, call-category and note services.

#include "features/dial/data/categories/note_service.h"
#include "features/dial/domain/categories/category_repository.h"

namespace categories {

class CategoryRepositoryImpl final : public CategoryRepository {
 public:
  QCoro::Task<std::vector<Category>> fetchCategories(std::optional<QString> entity) override;
  QCoro::Task<SaveResult> createCallCategory(QString callId, std::optional<QString> categoryName) override;
  QCoro::Task<SaveResult> createQueueCategory(std::optional<QString> categoryName, QString interactionId) override;
  QCoro::Task<SaveResult> createNote(entities::Note note, std::optional<QString> categoryEntity,
                                     std::optional<QString> categoryExternalId) override;

 private:
  services::CategoryService categories_;
  // Serves both the call and the queue category requests.
  services::CallCategoryService callCategories_;
  // Its CategoryResult must stay usable as a SaveResult, because createNote returns it as it is.
  NoteService notes_;
};

}  // namespace categories
