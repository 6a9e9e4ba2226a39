/*
 * Builds the nodes of a condition tree: leaves name a property, while And, Or and Not hold other
 * filters as children.
 */
#include "platform/object_db/filter.h"

namespace object_db {

Filter Filter::leaf(Op op, QString p, Value v) {
  Filter f;
  f.op_ = op;
  f.property_ = std::move(p);
  f.value_ = std::move(v);
  return f;
}

Filter Filter::text(Op op, QString p, QString s, Case c) {
  Filter f = leaf(op, std::move(p), Value(std::move(s)));
  f.case_ = c;
  return f;
}

Filter Filter::in(QString p, std::vector<Value> values) {
  Filter f = leaf(Op::In, std::move(p), {});
  f.values_ = std::move(values);
  return f;
}

Filter Filter::combine(Op op, Filter a, Filter b) {
  // All adds nothing to an And, so the other side is returned without a new node. Under Or it is
  // kept, because there it makes everything match.
  if (a.op_ == Op::All && op == Op::And) return b;
  if (b.op_ == Op::All && op == Op::And) return a;
  Filter f;
  f.op_ = op;
  f.children_ = {std::move(a), std::move(b)};
  return f;
}

Filter operator!(Filter a) {
  Filter f;
  f.op_ = Filter::Op::Not;
  f.children_ = {std::move(a)};
  return f;
}

}  // namespace object_db
