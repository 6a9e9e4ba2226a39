/*
 * Turns an operation name, typed variables and a field selection into GraphQL text and a JSON
 * variables object, then sends both and picks the operation's own field out of the reply. query()
 * or mutation() fills the request first, and fetch() then builds the text, converts the variables
 * and awaits send(). Typing happens while the text is built, so a variable without a type stops
 * the request before anything is sent. send() loops: an authorisation error leads through the
 * token check back to another attempt, and any other outcome ends the loop. The token check is
 * shared by all requests.
 */
#include "controller_features/legacy_graphql/ql_req.h"

#include "graphql/client.h"
#include "managers/token_manager.h"

namespace legacy_graphql {

namespace {

// The static is created empty on first use and shared by every QlReq, so a check installed through
// setTokenCheck() applies to them all.
QlReq::TokenCheck& tokenCheck() {
  static QlReq::TokenCheck check;
  return check;
}

QCoro::Task<> checkToken() {
  if (const auto& check = tokenCheck()) {
    co_await check();
  } else {
    co_await managers::TokenManager::instance().checkAndRefreshTokenIfNeeded();
  }
}

// Merges several lambdas into one visitor for std::visit. The using line brings every operator()
// into one overload set, so the variant's held type picks the lambda.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The code of an error message: its text up to the first ":".
QString codeOf(const QString& message) {
  const qsizetype colon = message.indexOf(u':');
  // "UNAUTHORIZED: expired" gives "UNAUTHORIZED"; a message without a colon is its own code.
  return colon < 0 ? message : message.left(colon);
}

}  // namespace

void QlReq::setTokenCheck(TokenCheck check) { tokenCheck() = std::move(check); }

QlReq& QlReq::query(QString n, QlVariables v, QString f) {
  requestType = ERequestType::query;
  retryCount = 0;
  name = std::move(n);
  variables = std::move(v);
  fields = std::move(f);
  return *this;
}

QlReq& QlReq::mutation(QString n, QlVariables v, QString f) {
  // query() also resets retryCount and sets the type to query, so the type must be overwritten
  // after this call, not before it.
  query(std::move(n), std::move(v), std::move(f));
  requestType = ERequestType::mutation;
  return *this;
}

QString QlReq::dataBuilder(const QStringList& items) { return items.join(u','); }

QString QlReq::groupBuilder(const QString& name, const QStringList& items) {
  if (items.isEmpty()) return name;
  return name + u'{' + items.join(u',') + u'}';
}

// Maps each variant kind to its GraphQL type, always non-null on the outside. Text and ID lists
// also forbid null elements ("[String!]!"), while number and boolean lists allow them ("[Int]!").
// Adding a kind to QlValue needs a lambda both here and in wireVariables().
QString QlReq::getVarType(const QlValue& value) {
  return std::visit(
      Overloaded{
          [](const QString&) { return QStringLiteral("String!"); },
          [](qint64) { return QStringLiteral("Int!"); },
          [](double) { return QStringLiteral("Float!"); },
          [](bool) { return QStringLiteral("Boolean!"); },
          [](const QStringList&) { return QStringLiteral("[String!]!"); },
          [](const std::vector<qint64>&) { return QStringLiteral("[Int]!"); },
          [](const std::vector<double>&) { return QStringLiteral("[Float]!"); },
          [](const std::vector<bool>&) { return QStringLiteral("[Boolean]!"); },
          [](const ID&) { return QStringLiteral("ID!"); },
          [](const std::vector<ID>&) { return QStringLiteral("[ID!]!"); },
          [](const CustomParameter& p) { return p.type; },
          [](const Json& j) -> QString {
            if (j.is_string()) return QStringLiteral("String!");
            if (j.is_number_integer() || j.is_number_unsigned()) return QStringLiteral("Int!");
            if (j.is_number_float()) return QStringLiteral("Float!");
            if (j.is_boolean()) return QStringLiteral("Boolean!");
            // Null, arrays and objects end here. An input object has to be passed as a
            // CustomParameter, which brings its own type name.
            throw UnknownQlDataType(("Unknown ql data type (" + jsonKindName(j) + ")").toStdString());
          },
      },
      value);
}

// With name "remove", one ID variable "id" and fields "success", a mutation becomes "mutation
// remove($id: ID!,){remove(id: $id,){success}}". The name serves both as operation name and as the
// root field, which is why send() looks the answer up under it.
QString QlReq::buildRequest(const QString& name, const QlVariables& variables, const QString& fields,
                            ERequestType type) {
  const QString kind = type == ERequestType::query ? QStringLiteral("query") : QStringLiteral("mutation");
  // Without variables the fields stand directly under the operation, so the caller's selection
  // must itself name the root field.
  if (variables.empty()) return kind + u' ' + name + u'{' + fields + u'}';
  QString declarations;
  QString arguments;
  for (const auto& [key, value] : variables) {
    // Each entry ends in a comma, the last one too; GraphQL treats commas as insignificant, so
    // none has to be trimmed.
    declarations += u'$' + key + QStringLiteral(": ") + getVarType(value) + u',';
    arguments += key + QStringLiteral(": $") + key + u',';
  }
  return kind + u' ' + name + u'(' + declarations + QStringLiteral("){") + name + u'(' + arguments +
         QStringLiteral("){") + fields + QStringLiteral("}}");
}

// Builds the values that belong to the "$" names in the text. Keys must match those of
// buildRequest(), so both walk the same list.
Json QlReq::wireVariables(const QlVariables& variables) {
  Json out = Json::object();
  for (const auto& [key, value] : variables) {
    Json v = std::visit(Overloaded{
                            [](const QString& s) { return core::toJson(s); },
                            [](qint64 i) { return Json(i); },
                            [](double d) { return Json(d); },
                            [](bool b) { return Json(b); },
                            [](const QStringList& l) {
                              Json a = Json::array();
                              for (const QString& s : l) a.push_back(s.toStdString());
                              return a;
                            },
                            [](const std::vector<qint64>& l) { return Json(l); },
                            [](const std::vector<double>& l) { return Json(l); },
                            [](const std::vector<bool>& l) {
                              Json a = Json::array();
                              // Reading into a plain bool matters because vector<bool> hands out
                              // proxy objects rather than bool references.
                              for (bool b : l) a.push_back(b);
                              return a;
                            },
                            [](const ID& id) { return core::toJson(id.value); },
                            [](const std::vector<ID>& l) {
                              Json a = Json::array();
                              for (const ID& id : l) a.push_back(id.value.toStdString());
                              return a;
                            },
                            [](const CustomParameter& p) { return p.value; },
                            [](const Json& j) { return j; },
                        },
                        value);
    // A repeated key keeps its last value here.
    out[key.toStdString()] = std::move(v);
  }
  return out;
}

QCoro::Task<JsonBase> QlReq::send(QString text, Json wire, std::function<void(const QString&)> onError) {
  graphql::ClientOptions options;
  options.document = text;
  options.variables = wire;
  options.fetchPolicy = graphql::FetchPolicy::noCache;
  const bool isQuery = requestType == ERequestType::query;
  // Type and name are copied before the first wait, so reusing this object meanwhile changes
  // neither the kind of call nor the field that is looked up.
  const QString key = name;

  graphql::Answer answer;
  for (;;) {
    // The client is fetched again for each attempt instead of being held across the token check.
    graphql::Client* client = graphql::sharedClient();
    if (!client) {
      // A missing client is shaped as a network error so that it takes the common path below;
      // onError then gets "Error", not this text.
      answer = graphql::Answer{std::nullopt, graphql::OperationError{graphql::OperationError::Kind::network,
                                                                     QStringLiteral("no GraphQL client"), {}}};
    } else {
      // One named task per branch: g++ 12 mishandles co_await inside a conditional.
      if (isQuery) {
        QCoro::Task<graphql::Answer> task = client->query(options);
        answer = co_await std::move(task);
      } else {
        QCoro::Task<graphql::Answer> task = client->mutate(options);
        answer = co_await std::move(task);
      }
    }
    // Signed out, the client sends nothing and answers empty: no failure to report.
    if (!answer.error || answer.error->kind == graphql::OperationError::Kind::notSignedIn) {
      // Gives the next fetch on this object its full number of re-sends again.
      retryCount = 0;
      break;
    }
    const auto& errors = answer.error->errors;
    // Only GraphQL errors with a non-empty list have a code to examine. Anything else is reported
    // as a plain "Error" and not re-sent; this test also guards errors.first() below.
    if (answer.error->kind != graphql::OperationError::Kind::graphql || errors.isEmpty()) {
      if (onError) onError(QStringLiteral("Error"));
      break;
    }
    const QString code = codeOf(errors.first().message);
    if (onError) {
      // Runs on every attempt, so an authorisation error that is followed by a successful re-send
      // has still been reported.
      for (const auto& e : errors) onError(e.message);
    }
    // Only the first error's code decides. The count is 0, 1 and 2 at the three possible attempts,
    // so the third failure falls through to the break.
    if ((code == u"AUTH_TOKEN_MISSING" || code == u"UNAUTHORIZED") && retryCount < 2) {
      co_await checkToken();
      ++retryCount;
      continue;
    }
    break;
  }

  JsonBase out;
  // Uses the last attempt's answer. If the data is no object or lacks the field, the value stays
  // as JsonBase creates it.
  if (answer.data && answer.data->is_object()) {
    const auto it = answer.data->find(key.toStdString());
    if (it != answer.data->end()) out.value = *it;
  }
  co_return out;
}

}  // namespace legacy_graphql
