/*
 * Describes a query condition as a plain value that owns its whole tree. The static functions make
 * single conditions, the operators join them, and whoever runs the query reads the tree back
 * through op() and the other accessors. Which accessors carry meaning depends on op().
 */
#pragma once
// Conditions of a query over one class. Property names are checked against the
// class's schema and every value is bound as an SQL parameter.

#include <QString>
#include <memory>
#include <vector>

#include "platform/object_db/value.h"

namespace object_db {

// Only the text conditions set this; other filters keep Sensitive.
enum class Case { Sensitive, Insensitive };

class Filter {
 public:
  // All uses no field, IsNull and NotNull only the property, In the property and values(), And and
  // Or two children, Not one child. The others use the property and value().
  enum class Op { All, Eq, Ne, Lt, Le, Gt, Ge, IsNull, NotNull, Contains, BeginsWith, EndsWith, TextEquals,
                  ListContains, In, And, Or, Not };

  Filter() = default;  // matches every record

  static Filter equals(QString p, Value v) { return leaf(Op::Eq, std::move(p), std::move(v)); }
  static Filter notEquals(QString p, Value v) { return leaf(Op::Ne, std::move(p), std::move(v)); }
  static Filter less(QString p, Value v) { return leaf(Op::Lt, std::move(p), std::move(v)); }
  static Filter lessOrEqual(QString p, Value v) { return leaf(Op::Le, std::move(p), std::move(v)); }
  static Filter greater(QString p, Value v) { return leaf(Op::Gt, std::move(p), std::move(v)); }
  static Filter greaterOrEqual(QString p, Value v) { return leaf(Op::Ge, std::move(p), std::move(v)); }
  // The operation says it all here, so the value stays empty.
  static Filter isNull(QString p) { return leaf(Op::IsNull, std::move(p), {}); }
  static Filter notNull(QString p) { return leaf(Op::NotNull, std::move(p), {}); }
  // Texts: case-insensitive matching folds the full Unicode case, not only ASCII.
  static Filter contains(QString p, QString s, Case c = Case::Sensitive) { return text(Op::Contains, std::move(p), std::move(s), c); }
  static Filter beginsWith(QString p, QString s, Case c = Case::Sensitive) { return text(Op::BeginsWith, std::move(p), std::move(s), c); }
  static Filter endsWith(QString p, QString s, Case c = Case::Sensitive) { return text(Op::EndsWith, std::move(p), std::move(s), c); }
  static Filter textEquals(QString p, QString s, Case c = Case::Sensitive) { return text(Op::TextEquals, std::move(p), std::move(s), c); }
  // A list of texts (or of records) that holds the value.
  static Filter listContains(QString p, Value v) { return leaf(Op::ListContains, std::move(p), std::move(v)); }
  static Filter in(QString p, std::vector<Value> values);

  // Both operands are evaluated, since overloaded operators do not short-circuit. For three plain
  // conditions, a && b && c becomes And(And(a, b), c).
  friend Filter operator&&(Filter a, Filter b) { return combine(Op::And, std::move(a), std::move(b)); }
  friend Filter operator||(Filter a, Filter b) { return combine(Op::Or, std::move(a), std::move(b)); }
  friend Filter operator!(Filter a);

  Op op() const { return op_; }
  const QString& property() const { return property_; }
  const Value& value() const { return value_; }
  const std::vector<Value>& values() const { return values_; }
  Case caseMode() const { return case_; }
  // In the order written, left operand first; empty for a single condition.
  const std::vector<Filter>& children() const { return children_; }

 private:
  static Filter leaf(Op op, QString p, Value v);
  static Filter text(Op op, QString p, QString s, Case c);
  static Filter combine(Op op, Filter a, Filter b);

  // Starting as All lets a default Filter begin a chain: joining a condition to it with && gives
  // just that condition.
  Op op_ = Op::All;
  QString property_;
  Value value_;
  std::vector<Value> values_;
  Case case_ = Case::Sensitive;
  // A vector may name the class while it is still incomplete, which a direct Filter member could
  // not.
  std::vector<Filter> children_;
};

}  // namespace object_db
