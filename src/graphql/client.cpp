/*
 * Turns GraphQL error lists into readable errors and holds the process's one client pointer, which
 * is borrowed and not deleted here.
 */
#include "graphql/client.h"

namespace graphql {

namespace {
Client* g_client = nullptr;
}

QString OperationError::text() const {
  if (kind != Kind::graphql || errors.isEmpty()) return message;
  QStringList parts;
  for (const GraphQLErrorEntry& e : errors) {
    QString part = e.message;
    // The path is joined with dots: message "denied" with path ["user", "name"] reads "denied (at
    // user.name)".
    if (e.path.is_array() && !e.path.empty()) {
      QStringList steps;
      for (const Json& step : e.path) steps << (step.is_string() ? core::qstr(step) : core::toQString(step));
      part += QStringLiteral(" (at %1)").arg(steps.join(u'.'));
    }
    parts << part;
  }
  return QStringLiteral("GraphQL error: ") + parts.join(QStringLiteral("; "));
}

OperationError OperationError::fromGraphQLErrors(const Json& errors) {
  OperationError out;
  out.kind = Kind::graphql;
  if (errors.is_array()) {
    for (const Json& e : errors) {
      GraphQLErrorEntry entry;
      if (e.is_object()) {
        const auto m = e.find("message");
        // An entry without a text message is shown as its whole JSON, so no error is lost.
        entry.message = m != e.end() && m->is_string() ? core::qstr(*m) : core::toQString(e);
        if (const auto p = e.find("path"); p != e.end()) entry.path = *p;
        if (const auto x = e.find("extensions"); x != e.end()) entry.extensions = *x;
      } else {
        entry.message = core::toQString(e);
      }
      out.errors.append(std::move(entry));
    }
  }
  // Must come last, because text() builds the message from the kind and entries set above.
  out.message = out.text();
  return out;
}

OperationFailure::OperationFailure(OperationError error)
    : std::runtime_error(error.text().toStdString()), error_(std::move(error)) {}

Client* sharedClient() { return g_client; }
void installSharedClient(Client* client) { g_client = client; }

// Overrides can nest, provided they end in reverse order, since each puts back the pointer it
// found.
ScopedClientOverride::ScopedClientOverride(Client* client) : previous_(g_client) { g_client = client; }
ScopedClientOverride::~ScopedClientOverride() { g_client = previous_; }

}  // namespace graphql
