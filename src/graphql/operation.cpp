/*
 * Builds GraphQL operation texts from JSON selection trees and handles the values around a call. A
 * selection text is parsed into a tree, or a stored tree is looked up; a rendering function turns
 * the tree into GraphQL, and prepare wraps that in an operation and parses the result before
 * handing it on. Keys are checked as names while rendering, because they go into the text
 * unquoted. The remaining helpers find the client, turn failures into OperationFailure and pick
 * the root field out of an answer.
 */
#include "graphql/operation.h"

#include <QtGlobal>

#include <stdexcept>

namespace graphql::operation {

namespace {

QString key(const std::string& k) { return QString::fromUtf8(k.data(), static_cast<qsizetype>(k.size())); }

void checkName(const QString& k) {
  if (!document::isName(k)) {
    throw std::invalid_argument("a selection key is not a GraphQL name: " + k.toStdString());
  }
}

QString indentLines(const QString& text, const QString& prefix) {
  QStringList lines = text.split(u'\n');
  for (QString& l : lines) l.prepend(prefix);
  return lines.join(u'\n');
}

const QString kFragmentPrefix = QStringLiteral("... on ");

}  // namespace

// Each depth adds two spaces by indenting the already rendered inner text. A value that is not an
// object makes its key a leaf, whatever the value is, so false does not leave a field out. {"a":
// {"b": true}} gives a {, then b indented by two, then the closing brace.
QString renderNestedFields(const Json& fields) {
  QStringList items;
  if (fields.is_object()) {
    for (const auto& [k, v] : fields.items()) {
      const QString name = key(k);
      checkName(name);
      if (v.is_object()) {
        items << name + QStringLiteral(" {\n") + indentLines(renderNestedFields(v), QStringLiteral("  ")) +
                     QStringLiteral("\n}");
      } else {
        items << name;
      }
    }
  }
  return items.join(u'\n');
}

// The layout assumes the caller has already indented the first item: later items start at four
// spaces, nested ones at six, and closing braces at four.
QString renderFieldMap(const Json& fields) {
  QStringList items;
  if (fields.is_object()) {
    for (const auto& [k, v] : fields.items()) {
      const QString name = key(k);
      checkName(name);
      if (v.is_object()) {
        items << name + QStringLiteral(" {\n      ") +
                     renderNestedFields(v).split(u'\n').join(QStringLiteral("\n      ")) + QStringLiteral("\n    }");
      } else {
        items << name;
      }
    }
  }
  return items.join(QStringLiteral("\n    "));
}

QString renderStoredSelection(const Json& tree) {
  QStringList items;
  if (!tree.is_object()) return {};
  for (const auto& [k, v] : tree.items()) {
    const QString name = key(k);
    if (name == u"__typename") {
      items << name;
    } else if (name.startsWith(kFragmentPrefix)) {
      // The whole key could not pass as a name because of its dots and spaces, so only the type is
      // checked: User from "... on User".
      checkName(name.mid(kFragmentPrefix.size()));
      if (!v.is_object()) throw TypeError("the inline fragment \"" + k + "\" holds no selection");
      QStringList inner;
      // Keys directly inside a fragment must be plain names, so a fragment placed straight in
      // another one is rejected. One below a nested field is handled by the recursion.
      for (const auto& [fk, fv] : v.items()) {
        const QString fname = key(fk);
        checkName(fname);
        if (fv.is_object()) {
          inner << QStringLiteral("    ") + fname + QStringLiteral(" { ") + renderStoredSelection(fv) + QStringLiteral(" }");
        } else {
          inner << QStringLiteral("    ") + fname;
        }
      }
      items << name + QStringLiteral(" {\n") + inner.join(u'\n') + QStringLiteral("\n  }");
    } else if (v.is_object()) {
      checkName(name);
      items << name + QStringLiteral(" { ") + renderStoredSelection(v) + QStringLiteral(" }");
    } else {
      checkName(name);
      items << name;
    }
  }
  return items.join(u'\n');
}

// The name serves as both the operation name and the root field. A query called user with id of
// type ID! starts query user($id: ID!) and selects user(id: $id).
QString documentText(Kind kind, const QString& name, const std::vector<VariableDecl>& variables,
                     const QString& selection) {
  const char* word = kind == Kind::query ? "query" : kind == Kind::mutation ? "mutation" : "subscription";
  QString head = QString::fromLatin1(word) + u' ' + name;
  if (variables.empty()) {
    head += QStringLiteral(" {\n  ") + name + QStringLiteral(" {\n  ");
  } else {
    QStringList decls;
    QStringList args;
    for (const VariableDecl& v : variables) {
      const QString n = QString::fromLatin1(v.name);
      decls << u'$' + n + QStringLiteral(": ") + QString::fromLatin1(v.type);
      args << n + QStringLiteral(": $") + n;
    }
    head += u'(' + decls.join(QStringLiteral(", ")) + QStringLiteral(") {\n  ") + name + u'(' +
            args.join(QStringLiteral(", ")) + QStringLiteral(") {\n  ");
  }
  return head + selection + QStringLiteral("\n  }\n}\n");
}

namespace {

// A recursive descent parser with one cursor, p_, that moves forward through a null-terminated
// text.
class TreeParser {
 public:
  explicit TreeParser(const char* text) : s_(text) {}

  Json parse() {
    Json tree = set();
    skip();
    // A set stops at a closing brace without consuming it, so one left over at the top level is
    // caught here.
    if (*p_ != 0) fail("unexpected '}'");
    return tree;
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    throw std::invalid_argument(std::string("stored selection: ") + what + " at offset " + std::to_string(p_ - s_));
  }
  void skip() {
    while (*p_ == ' ' || *p_ == ',' || *p_ == '\n') ++p_;
  }
  // std::isalnum is undefined for negative values, which a plain char can hold, hence the cast.
  static bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
  std::string name() {
    const char* b = p_;
    while (nameChar(*p_)) ++p_;
    if (b == p_) fail("expected a name");
    return std::string(b, p_);
  }
  Json set() {
    Json tree = Json::object();
    while (true) {
      skip();
      if (*p_ == 0 || *p_ == '}') return tree;
      std::string k;
      if (std::string_view(p_).starts_with("... on ")) {
        // Seven is the length of "... on ". The key is rebuilt with the same prefix that
        // renderStoredSelection looks for.
        p_ += 7;
        k = "... on " + name();
      } else {
        k = name();
      }
      if (tree.contains(k)) fail("a key twice");
      skip();
      if (*p_ == '{') {
        ++p_;
        Json inner = set();
        // The inner set ended at a brace or at the end of the text; the latter means the set was
        // never closed.
        if (*p_ != '}') fail("expected '}'");
        ++p_;
        tree[k] = std::move(inner);
      } else {
        tree[k] = true;
      }
    }
  }
  // Members are initialised in declaration order, so s_ has to stay ahead of p_, which starts from
  // it.
  const char* s_;
  const char* p_ = s_;
};

}  // namespace

Json selectionTree(const char* text) { return TreeParser(text).parse(); }

// A missing operation or root field yields a shared empty object, so the reference is valid either
// way. A found entry lies inside table and lives no longer than it does.
const Json& lookupStored(const Json& table, const char* operationKey, const char* rootField) {
  static const Json empty = Json::object();
  const auto op = table.find(operationKey);
  if (op == table.end() || !op->is_object()) return empty;
  const auto root = op->find(rootField);
  if (root == op->end()) return empty;
  return *root;
}

// The parsed document is discarded; the call is there for its check, and an exception from it
// means no Prepared is returned.
Prepared prepare(Kind kind, const QString& name, const std::vector<VariableDecl>& declarations,
                 const QString& selection, Json variables) {
  Prepared p;
  p.document = documentText(kind, name, declarations, selection);
  (void)document::parse(p.document);
  p.variables = std::move(variables);
  return p;
}

// Exceptions are logged and stop here, so a failing listener does not interrupt the code that
// calls it.
void guarded(const std::function<void()>& listener) {
  try {
    listener();
  } catch (const std::exception& e) {
    qWarning("A subscription listener failed: %s", e.what());
  } catch (...) {
    qWarning("A subscription listener failed");
  }
}

// A missing client is reported as a network failure, so callers can handle it like other
// OperationFailure cases.
Client& client() {
  Client* c = sharedClient();
  if (!c) {
    OperationError e;
    e.kind = OperationError::Kind::network;
    e.message = QStringLiteral("No GraphQL client installed");
    throw OperationFailure(e);
  }
  return *c;
}

void raise(const OperationError& error) { throw OperationFailure(error); }

void readingFailure(const QString& operation, const QString& what) {
  OperationError e;
  e.kind = OperationError::Kind::reading;
  e.message = operation + QStringLiteral(": ") + what;
  throw OperationFailure(e);
}

// Null means there is no data object or the field is absent. A field answered with JSON null still
// gives a pointer, so callers have to check the value too. The pointer refers to the answer's own
// data.
const Json* rootValue(const Answer& answer, const char* rootField) {
  if (!answer.data || !answer.data->is_object()) return nullptr;
  const auto it = answer.data->find(rootField);
  return it == answer.data->end() ? nullptr : &*it;
}

}  // namespace graphql::operation
