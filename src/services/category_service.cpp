/*
 * Reads call categories and the CRM integration name, and files a chosen category for a call or a
 * queue interaction. Reading categories first resolves the customer id and then the integration
 * name, since that name decides whether the entity narrows the query. Filing builds an input,
 * sends the mutation with a result selection made once in the constructor, and reports the outcome
 * as a message with a success flag, turning standard exceptions into a failed result.
 */
#include "services/category_service.h"

#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/service_support.h"

namespace services {

using graphql::FetchPolicy;

QCoro::Task<std::optional<QString>> CategoryService::getCrmConfiguration(QString customerId) {
  try {
    // With cacheFirst, connectors already in the cache answer without a request. That keeps
    // fetchCategories cheap, as it asks for this name whenever it has a customer id.
    const auto options = withPolicy<graphql::CustomQueryOptions<graphql::ConnectorData>>(FetchPolicy::cacheFirst);
    const std::vector<graphql::ConnectorData> connectors = co_await graphql::Query::clientConnector(
        customerId, options);
    // The emptiness test has to come first because front() on an empty vector is undefined.
    // Further connectors are ignored, even when the first one has no configuration.
    if (connectors.empty() || !connectors.front().clientConfiguration) co_return std::nullopt;
    co_return connectors.front().clientConfiguration->integrationName;
  } catch (const std::exception& e) {
    console(QStringLiteral("Error fetching CRM configuration: ") + errorText(e));
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<QString>> CategoryService::getCrmIntegrationName() {
  // No try surrounds this lookup, so its exceptions reach the caller. In fetchCategories the same
  // lookup sits inside the try and a failure there gives an empty list.
  const std::optional<QString> customerId = co_await currentCustomerId();
  if (!customerId) co_return std::nullopt;
  std::optional<QString> name = co_await getCrmConfiguration(*customerId);
  co_return name;
}

QCoro::Task<std::vector<graphql::Category>> CategoryService::fetchCategories(std::optional<QString> entity) {
  try {
    const std::optional<QString> customerId = co_await currentCustomerId();
    std::optional<graphql::InputCategoryInput> filter;
    if (customerId) {
      const std::optional<QString> integration = co_await getCrmConfiguration(*customerId);
      // All three conditions must hold: "Vincere" with an entity sends that entity as the filter,
      // whereas "Vincere" without one, or another integration, leaves the filter null. A failed
      // name lookup also comes back as null, so the categories are then asked for unfiltered.
      if (integration && integration->toLower() == u"vincere" && entity) {
        filter = graphql::InputCategoryInput({*entity});
      }
    }
    const auto options = withPolicy<graphql::CustomQueryOptions<graphql::Category>>(FetchPolicy::cacheAndNetwork);
    std::vector<graphql::Category> categories = co_await graphql::Query::categories(
        filter, graphql::fieldmaps::categories(),
        options);
    co_return categories;
  } catch (const std::exception& e) {
    console(errorText(e));
    co_return std::vector<graphql::Category>{};
  }
}

CallCategoryService::CallCategoryService() : selection_(graphql::fieldmaps::callCategory()) {}

namespace {

QString inputText(const Json& map) { return QString::fromStdString(map.dump()); }

CategoryResult fromAnswer(const std::optional<graphql::MutationCreateCategoryForCall>& answer, const char* operation) {
  // A null answer is kept apart from a refusal: it gives "Error in saving createCallCategory
  // null", while a refusal gives the plain message "false".
  if (!answer) return {QStringLiteral("Error in saving %1 null").arg(QLatin1String(operation)), false};
  console(answer->success ? QStringLiteral("true") : QStringLiteral("false"));
  return {answer->success ? QStringLiteral("true") : QStringLiteral("false"), answer->success};
}

}  // namespace

QCoro::Task<CategoryResult> CallCategoryService::createCallCategory(QString callId, std::optional<QString> categoryName) {
  // The input is built inside the try as well, so a failure to build or serialise it also becomes
  // a failed CategoryResult instead of an exception.
  try {
    graphql::InputCallCategoryInput::Args args;
    args.category_name = categoryName;
    args.call_id = callId;
    const graphql::InputCallCategoryInput input(args);
    console(QStringLiteral("CallCategoryService: createCallCategory: ") + inputText(input.toJson()));
    const std::optional<graphql::MutationCreateCategoryForCall> answer =
        co_await graphql::Mutation::createCallCategory(input, selection_);
    co_return fromAnswer(answer, "createCallCategory");
  } catch (const std::exception&) {
    console(QStringLiteral("Unknown Error in createCallCategory: interactionId: ") + callId + QStringLiteral(", category: ") +
            categoryName.value_or(QStringLiteral("null")));
    co_return CategoryResult{QStringLiteral("Error in createCallCategory"), false};
  }
}

// The parameters run in the opposite order to createCallCategory: category first, id second. A
// QString converts to an optional one, so two swapped QString arguments would still compile.
QCoro::Task<CategoryResult> CallCategoryService::createQueueCategory(std::optional<QString> categoryName,
                                                                     QString interactionId) {
  try {
    graphql::InputQueueCategoryInput::Args args;
    args.category_name = categoryName;
    args.interaction_id = interactionId;
    const graphql::InputQueueCategoryInput input(args);
    console(QStringLiteral("CallCategoryService: createQueueCategory: ") + inputText(input.toJson()));
    const std::optional<graphql::MutationCreateCategoryForCall> answer =
        co_await graphql::Mutation::createQueueCategory(input, selection_);
    co_return fromAnswer(answer, "createQueueCategory");
  } catch (const std::exception&) {
    console(QStringLiteral("Unknown Error in createQueueCategory: interactionId: ") + interactionId +
            QStringLiteral(", category: ") + categoryName.value_or(QStringLiteral("null")));
    co_return CategoryResult{QStringLiteral("Error in createQueueCategory"), false};
  }
}

}  // namespace services
