#pragma once
// The one pattern every generated query, mutation and subscription follows:
// variables in declaration order, a selection rendered from a field map or a stored
// selection, the document template, cleaned variables, one call of the shared
// client, and the answer read by the operation's result rule.

#include "core/coro/on_pool.h"
#include "core/json.h"
#include "graphql/client.h"
#include "graphql/document/document.h"
#include "graphql/schema_runtime.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QStringList>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace graphql::operation {

enum class Kind { query, mutation, subscription };

// One declared variable: its name (without "$") and its GraphQL type as written.
struct VariableDecl {
  const char* name;
  const char* type;
};

// A caller's field map renders with the indentation of the document's selection:
// items joined by a line feed and four spaces, nested sets two spaces deeper per
// level. Keys must be GraphQL names; anything that is not a map is a leaf.
QString renderFieldMap(const Json& fields);
// The inside of a nested field map, one item per line, nested sets indented by two.
QString renderNestedFields(const Json& fields);
// A stored selection: one item per line, nested sets opened and closed on the
// lines of their fields; "... on T" keys are inline fragments.
QString renderStoredSelection(const Json& tree);

// The document text: head, selection text, "\n  }\n}\n".
QString documentText(Kind kind, const QString& name, const std::vector<VariableDecl>& variables,
                     const QString& selection);

// A stored selection from its compact text form: names separated by blanks or
// commas, a nested set in braces after its field ("data { id name }"), an inline
// fragment as "... on T { ... }". Fails on text that is not of that form.
Json selectionTree(const char* text);

// The entry table[operationKey][rootField], or an empty tree.
const Json& lookupStored(const Json& table, const char* operationKey, const char* rootField);

// Variables: each C++ value is cleaned by its type. Input records give their wire
// map (enumerations as bare names, nested inputs as maps); enumerations their bare
// name; scalars and texts stay as they are; absent values are null.
inline Json variable(const QString& v) { return v.toStdString(); }
inline Json variable(qint64 v) { return v; }
inline Json variable(int v) { return v; }
inline Json variable(bool v) { return v; }
inline Json variable(double v) { return v; }
inline Json variable(const QStringList& v) {
  Json out = Json::array();
  for (const QString& s : v) out.push_back(s.toStdString());
  return out;
}
template <SchemaEnum E>
Json variable(E e) {
  return std::string(enumName(e));
}
template <class T>
  requires requires(const T& t) { t.toWireJson(); }
Json variable(const T& input) {
  return input.toWireJson();
}
template <class T>
Json variable(const std::vector<T>& items) {
  Json out = Json::array();
  for (const T& item : items) out.push_back(variable(item));
  return out;
}
template <class T>
Json variable(const std::optional<T>& v) {
  return v ? variable(*v) : Json();
}

// A prepared request: the document text, already parsed once so that a faulty
// document fails here and nothing is sent, and the cleaned variables.
struct Prepared {
  QString document;
  Json variables;
};
Prepared prepare(Kind kind, const QString& name, const std::vector<VariableDecl>& declarations,
                 const QString& selection, Json variables);

// Builds a value on a worker thread and resumes on the caller's thread with it, or
// with what building it threw: for variables too large to clean within a frame.
// `build` must own everything it reads; it is destroyed on the worker. The value is
// handed over, never copied: the caller's thread neither copies nor frees it.
template <class F>
QCoro::Task<Json> onWorker(F build) {
  return core::onPool<Json>(QThreadPool::globalInstance(), std::move(build));
}

// Reads an answer's records on a worker thread and resumes on the caller's thread with
// them, or with what reading threw: for answers too large to read within a frame.
template <class T, class F>
QCoro::Task<T> readOnWorker(F read) {
  return core::onPool<T>(QThreadPool::globalInstance(), std::move(read));
}

// Runs a listener, logging and dropping what it throws (it runs inside a Qt slot).
void guarded(const std::function<void()>& listener);

// The shared client, or a failure when none is installed.
Client& client();

[[noreturn]] void raise(const OperationError& error);
[[noreturn]] void readingFailure(const QString& operation, const QString& what);

// The value under the root field: null when the data or the field is absent.
const Json* rootValue(const Answer& answer, const char* rootField);

// Reads one record, turning a reader's failure into a reading error naming the
// operation and, for list items, the index.
template <class R>
R readRecord(const Json& value, const char* rootField, int index = -1) {
  const QString where = index < 0 ? QString::fromLatin1(rootField)
                                  : QStringLiteral("%1[%2]").arg(QString::fromLatin1(rootField)).arg(index);
  if (!value.is_object()) readingFailure(where, QStringLiteral("expected an object, found ") + core::toQString(value));
  try {
    return R::fromJson(value);
  } catch (const std::exception& e) {
    readingFailure(where, QString::fromUtf8(e.what()));
  }
}

// Optional rule: absent or null gives nothing.
template <class R>
std::optional<R> readOptional(const Answer& answer, const char* rootField) {
  if (answer.error) raise(*answer.error);
  const Json* v = rootValue(answer, rootField);
  if (!v || v->is_null()) return std::nullopt;
  return readRecord<R>(*v, rootField);
}

// Strict rule: absent or null fails.
template <class R>
R readStrict(const Answer& answer, const char* rootField) {
  if (answer.error) raise(*answer.error);
  const Json* v = rootValue(answer, rootField);
  if (!v || v->is_null()) readingFailure(QString::fromLatin1(rootField), QStringLiteral("no value"));
  return readRecord<R>(*v, rootField);
}

// List rule: absent or null gives an empty list; every item must be an object.
template <class R>
std::vector<R> readList(const Answer& answer, const char* rootField) {
  if (answer.error) raise(*answer.error);
  const Json* v = rootValue(answer, rootField);
  if (!v || v->is_null()) return {};
  if (!v->is_array()) readingFailure(QString::fromLatin1(rootField), QStringLiteral("expected a list, found ") + core::toQString(*v));
  std::vector<R> out;
  out.reserve(v->size());
  int i = 0;
  for (const Json& item : *v) out.push_back(readRecord<R>(item, rootField, i++));
  return out;
}

// Sends a query or mutation with the caller's options copied, or fresh ones.
template <class Tag>
ClientOptions requestOptions(const Prepared& p, const std::optional<RequestOptions<Tag>>& callerOptions) {
  if (callerOptions) return toClientOptions(callerOptions->copyWith(p.document, p.variables));
  ClientOptions fresh;
  fresh.document = p.document;
  fresh.variables = p.variables;
  return fresh;
}
// The same, taking the variables over: large ones are not copied on the event loop.
template <class Tag>
ClientOptions requestOptions(Prepared&& p, const std::optional<RequestOptions<Tag>>& callerOptions) {
  if (callerOptions) return toClientOptions(callerOptions->copyWith(p.document, std::move(p.variables)));
  ClientOptions fresh;
  fresh.document = std::move(p.document);
  fresh.variables = std::move(p.variables);
  return fresh;
}

}  // namespace graphql::operation

namespace graphql {

// The typed event stream of one subscription operation. Nothing is subscribed until
// listen(); each listen() opens its own subscription of the client. An error event
// leaves the stream open; a null root field gives a null event.
template <class R>
class SubscriptionStream {
 public:
  using EventFn = std::function<void(const std::optional<R>&)>;
  using ErrorFn = std::function<void(const OperationError&)>;
  using EndFn = std::function<void()>;

  SubscriptionStream(QString document, Json variables, const char* rootField)
      : document_(std::move(document)), variables_(std::move(variables)), rootField_(rootField) {}

  const QString& document() const { return document_; }
  const Json& variables() const { return variables_; }

  // Opens the subscription; the returned handle owns it (destroying it cancels).
  std::unique_ptr<ClientSubscription> listen(EventFn onEvent, ErrorFn onError, EndFn onEnd = {}) const {
    ClientOptions options;
    options.document = document_;
    options.variables = variables_;
    std::unique_ptr<ClientSubscription> handle = operation::client().subscribe(options);
    const char* root = rootField_;
    // The listeners run inside Qt slots: nothing they throw may cross the event loop.
    QObject::connect(handle.get(), &ClientSubscription::eventReceived, handle.get(),
                     [root, onEvent, onError](const Answer& answer) {
                       std::optional<R> value;
                       try {
                         value = operation::readOptional<R>(answer, root);
                       } catch (const OperationFailure& f) {
                         operation::guarded([&] {
                           if (onError) onError(f.error());
                         });
                         return;
                       }
                       operation::guarded([&] {
                         if (onEvent) onEvent(value);
                       });
                     });
    QObject::connect(handle.get(), &ClientSubscription::error, handle.get(), [onError](const OperationError& e) {
      operation::guarded([&] {
        if (onError) onError(e);
      });
    });
    QObject::connect(handle.get(), &ClientSubscription::ended, handle.get(), [onEnd] {
      operation::guarded([&] {
        if (onEnd) onEnd();
      });
    });
    return handle;
  }

 private:
  QString document_;
  Json variables_;
  const char* rootField_;
};

}  // namespace graphql
