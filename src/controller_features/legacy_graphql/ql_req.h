#pragma once
// The SMS feature's own GraphQL request: one query or mutation whose text is built
// at run time from an operation name, typed variables and a field selection, sent on
// the shared client without the cache, and re-sent at most twice after an
// authorisation error once the token has been checked. A failed request reaches the
// caller's converter as a null value; its error texts go to `onError`.

#include "controller_features/legacy_graphql/base_loader.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace legacy_graphql {

enum class ERequestType { query, mutation };

// A variable of GraphQL type ID.
struct ID {
  QString value;
  bool operator==(const ID&) const = default;
};

// A variable whose GraphQL type is given: an input object.
struct CustomParameter {
  QString type;
  Json value = Json::object();
  bool operator==(const CustomParameter&) const = default;
};

// The kinds a variable may hold. Raw JSON is typed by what it holds: a text, a
// number or a boolean as the plain kinds, anything else (null, a map, a list) has
// no type and fails the request before it is sent.
using QlValue = std::variant<QString, qint64, double, bool, QStringList, std::vector<qint64>, std::vector<double>,
                             std::vector<bool>, ID, std::vector<ID>, CustomParameter, Json>;
// In the order they are declared and passed.
using QlVariables = std::vector<std::pair<QString, QlValue>>;

// A variable no GraphQL type can be given to: "Unknown ql data type (<kind>)".
class UnknownQlDataType : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class QlReq {
 public:
  ERequestType requestType = ERequestType::query;
  QString name;
  QString fields;
  QlVariables variables;
  int retryCount = 0;

  QlReq& query(QString name, QlVariables variables, QString fields);
  QlReq& mutation(QString name, QlVariables variables, QString fields);

  // Sends the request and hands the operation's part of the answer (null when there
  // is none, also after a failure) to `onResult`, whose value it gives. Fails only
  // with UnknownQlDataType (nothing sent) or what `onResult` throws.
  template <class T>
  QCoro::Task<T> fetch(std::function<T(const QString& name, const JsonBase& data)> onResult,
                       std::function<void(const QString& error)> onError = {}) {
    const QString text = buildRequest(name, variables, fields, requestType);
    const Json wire = wireVariables(variables);
    JsonBase data = co_await send(text, wire, onError);
    co_return onResult(name, data);
  }

  // Items joined by "," ("" for none).
  static QString dataBuilder(const QStringList& items);
  // name{a,b} ("name" alone for no items).
  static QString groupBuilder(const QString& name, const QStringList& items);
  // The operation text (see the file's top).
  static QString buildRequest(const QString& name, const QlVariables& variables, const QString& fields,
                              ERequestType type);
  static QString getVarType(const QlValue& value);
  // The variables as they go on the wire: wrappers replaced by their values.
  static Json wireVariables(const QlVariables& variables);

  // What waits for the token before a re-send (TokenManager's check unless a test
  // installs another); an empty function restores it.
  using TokenCheck = std::function<QCoro::Task<>()>;
  static void setTokenCheck(TokenCheck check);

 private:
  QCoro::Task<JsonBase> send(QString text, Json wire, std::function<void(const QString&)> onError);
};

}  // namespace legacy_graphql
