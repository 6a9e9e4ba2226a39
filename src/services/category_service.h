#pragma once
// Call categories for the notes panels and the name of the company's CRM
// integration; and the filing of a chosen category for a call or a queue interaction.

#include "graphql/schema_types.h"

#include <QCoro/QCoroTask>
#include <optional>
#include <vector>

namespace services {

class CategoryService {
 public:
  // The categories (cache-and-network), filtered by the contact's entity only for
  // the "Vincere" integration (any letter case); empty on any failure.
  QCoro::Task<std::vector<graphql::Category>> fetchCategories(std::optional<QString> entity);
  // Null without a customer id in the token; a token that cannot be read is raised.
  QCoro::Task<std::optional<QString>> getCrmIntegrationName();
  // The integration name of the customer's first connector (cache-first); null on failure.
  QCoro::Task<std::optional<QString>> getCrmConfiguration(QString customerId);
};

// What filing a category gave.
struct CategoryResult {
  QString message;
  bool success = false;
  friend bool operator==(const CategoryResult&, const CategoryResult&) = default;
};

class CallCategoryService {
 public:
  CallCategoryService();

  QCoro::Task<CategoryResult> createCallCategory(QString callId, std::optional<QString> categoryName);
  QCoro::Task<CategoryResult> createQueueCategory(std::optional<QString> categoryName, QString interactionId);

  const Json& resultSelection() const { return selection_; }

 private:
  Json selection_;
};

}  // namespace services
