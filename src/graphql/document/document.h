#pragma once
// The parsed form of an operation document: the subset of GraphQL that our
// operations and the services' own documents use (named operations, variable
// definitions with list and non-null types, arguments with literal or variable
// values, fields with aliases, inline fragments, fragment spreads and fragment
// definitions). Directives are not part of the subset.

#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

namespace graphql::document {

// A document that does not follow the grammar; line and column count from 1.
class ParseError : public std::runtime_error {
 public:
  ParseError(const QString& message, int line, int column);
  int line() const { return line_; }
  int column() const { return column_; }
  QString reason() const { return reason_; }

 private:
  QString reason_;
  int line_;
  int column_;
};

struct TypeRef {
  QString name;                   // empty for a list type
  std::shared_ptr<TypeRef> item;  // the item type of a list
  bool nonNull = false;
  bool operator==(const TypeRef& o) const;
};

struct Value {
  enum class Kind { variable, intValue, floatValue, string, boolean, null, enumValue, list, object };
  Kind kind = Kind::null;
  QString text;                    // variable or enum name, number or string literal, "true"/"false"
  std::vector<Value> items;        // list items
  std::vector<std::pair<QString, Value>> fields;  // object fields
  bool operator==(const Value&) const = default;
};

struct Argument {
  QString name;
  Value value;
  bool operator==(const Argument&) const = default;
};

struct Selection;
using SelectionSet = std::vector<Selection>;

struct Selection {
  enum class Kind { field, inlineFragment, fragmentSpread };
  Kind kind = Kind::field;
  QString alias;          // field only, empty when none
  QString name;           // field name or fragment name of a spread
  std::vector<Argument> arguments;
  QString typeCondition;  // inline fragment only, empty when none
  SelectionSet selections;
  bool operator==(const Selection&) const = default;
};

struct VariableDefinition {
  QString name;  // without "$"
  TypeRef type;
  std::shared_ptr<Value> defaultValue;
  bool operator==(const VariableDefinition& o) const;
};

struct Definition {
  enum class Kind { query, mutation, subscription, fragment };
  Kind kind = Kind::query;
  QString name;           // operation or fragment name; empty for an anonymous query
  std::vector<VariableDefinition> variables;
  QString typeCondition;  // fragment definitions only
  SelectionSet selections;
  bool operator==(const Definition&) const = default;
};

struct Document {
  std::vector<Definition> definitions;
  bool operator==(const Document&) const = default;
};

// Parses a document; fails with ParseError naming the position of the fault.
Document parse(QStringView text);

// Puts a `__typename` first in every field's selection set and every fragment
// definition that lacks one among its direct fields, and at the top level of
// queries and mutations; never at a subscription's top level, and not inside
// inline fragments (their parent set already has one).
void addTypename(Document& document);

// The document in the compact canonical layout: two spaces per level, one
// selection per line, strings with JSON escapes.
QString print(const Document& document);

// Parse, `__typename` and print: the text that goes on the wire.
QString prepareForWire(QStringView text);

// True for a GraphQL name: [_A-Za-z][_0-9A-Za-z]*.
bool isName(QStringView text);

}  // namespace graphql::document
