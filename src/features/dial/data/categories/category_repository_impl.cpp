/*
 * Passes category and note requests to the services, awaits them and returns their results,
 * reshaping only the fetched categories. Nothing is caught here, so an exception from a service
 * reaches whoever awaits the task.
 */
#include "features/dial/data/categories/category_repository_impl.h"

namespace categories {

QCoro::Task<std::vector<Category>> CategoryRepositoryImpl::fetchCategories(std::optional<QString> entity) {
  const std::vector<graphql::Category> fetched = co_await categories_.fetchCategories(std::move(entity));
  std::vector<Category> out;
  out.reserve(fetched.size());
  // Keeps the order of the fetched list; the three values are given by position.
  for (const graphql::Category& c : fetched) out.push_back(Category{c.name, c.externalId, c.entity});
  co_return out;
}

QCoro::Task<SaveResult> CategoryRepositoryImpl::createCallCategory(QString callId, std::optional<QString> categoryName) {
  SaveResult r = co_await callCategories_.createCallCategory(std::move(callId), std::move(categoryName));
  co_return r;
}

// The name comes first and the id second, the reverse of createCallCategory.
QCoro::Task<SaveResult> CategoryRepositoryImpl::createQueueCategory(std::optional<QString> categoryName,
                                                                   QString interactionId) {
  SaveResult r = co_await callCategories_.createQueueCategory(std::move(categoryName), std::move(interactionId));
  co_return r;
}

// Entity and external id have the same type, so swapping them would still compile.
QCoro::Task<SaveResult> CategoryRepositoryImpl::createNote(entities::Note note, std::optional<QString> categoryEntity,
                                                          std::optional<QString> categoryExternalId) {
  SaveResult r = co_await notes_.createNote(std::move(note), std::move(categoryEntity), std::move(categoryExternalId));
  co_return r;
}

}  // namespace categories
