// Prints a parsed document in one canonical layout and adds the `__typename`
// selections the normalised cache and the record readers rely on.

#include "graphql/document/document.h"

namespace graphql::document {

namespace {

// A set item marks a list, whose element type is printed by recursion. The non-null mark comes
// last at each depth, so it belongs to the list or the element separately: a non-null list of
// non-null Int gives [Int!]!.
void printType(QString& out, const TypeRef& t) {
  if (t.item) {
    out += u'[';
    printType(out, *t.item);
    out += u']';
  } else {
    out += t.name;
  }
  if (t.nonNull) out += u'!';
}

void printString(QString& out, const QString& s) {
  out += u'"';
  for (const QChar ch : s) {
    const char16_t c = ch.unicode();
    switch (c) {
      case '"': out += u"\\\""; break;
      case '\\': out += u"\\\\"; break;
      case '\b': out += u"\\b"; break;
      case '\f': out += u"\\f"; break;
      case '\n': out += u"\\n"; break;
      case '\r': out += u"\\r"; break;
      case '\t': out += u"\\t"; break;
      default:
        if (c < 0x20) {
          out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QChar(u'0'));
        } else {
          // Characters outside the basic plane arrive as two surrogate units and pass through here
          // one after the other, which keeps the pair intact.
          out += ch;
        }
    }
  }
  out += u'"';
}

void printValue(QString& out, const Value& v) {
  switch (v.kind) {
    // The text holds the variable's name without its dollar sign, which is put back here.
    case Value::Kind::variable: out += QChar(u'$') + v.text; break;
    case Value::Kind::string: printString(out, v.text); break;
    case Value::Kind::null: out += u"null"; break;
    case Value::Kind::list: {
      out += u'[';
      bool first = true;
      for (const Value& item : v.items) {
        if (!first) out += u", ";
        first = false;
        printValue(out, item);
      }
      out += u']';
      break;
    }
    case Value::Kind::object: {
      out += u'{';
      bool first = true;
      for (const auto& [key, item] : v.fields) {
        if (!first) out += u", ";
        first = false;
        out += key + QStringLiteral(": ");
        printValue(out, item);
      }
      out += u'}';
      break;
    }
    default: out += v.text; break;
  }
}

void indent(QString& out, int level) { out += QString(level * 2, u' '); }

// The opening brace goes on the caller's current line, members are indented one level deeper, and
// the closing brace returns to the given level. No newline follows it, so callers decide what
// comes next.
void printSet(QString& out, const SelectionSet& set, int level) {
  out += u"{\n";
  for (const Selection& s : set) {
    indent(out, level + 1);
    switch (s.kind) {
      case Selection::Kind::fragmentSpread: out += QStringLiteral("...") + s.name; break;
      case Selection::Kind::inlineFragment:
        out += u"...";
        if (!s.typeCondition.isEmpty()) out += QStringLiteral(" on ") + s.typeCondition;
        out += u' ';
        printSet(out, s.selections, level + 1);
        break;
      case Selection::Kind::field:
        if (!s.alias.isEmpty()) out += s.alias + QStringLiteral(": ");
        out += s.name;
        // GraphQL does not accept empty parentheses, so a field without arguments gets none.
        if (!s.arguments.empty()) {
          out += u'(';
          bool first = true;
          for (const Argument& a : s.arguments) {
            if (!first) out += u", ";
            first = false;
            out += a.name + QStringLiteral(": ");
            printValue(out, a.value);
          }
          out += u')';
        }
        // An empty set marks a leaf. Printing it would give a pair of braces with nothing between
        // them, which is not valid GraphQL.
        if (!s.selections.empty()) {
          out += u' ';
          printSet(out, s.selections, level + 1);
        }
        break;
    }
    out += u'\n';
  }
  indent(out, level);
  out += u'}';
}

// An aliased __typename does not count, because its value comes back under the alias. Only direct
// members are examined, not those inside fragments.
bool hasTypename(const SelectionSet& set) {
  for (const Selection& s : set) {
    if (s.kind == Selection::Kind::field && s.name == u"__typename" && s.alias.isEmpty()) return true;
  }
  return false;
}

// The kind is left at the default of Selection, which has to be field for hasTypename to recognise
// the result.
Selection typenameField() {
  Selection s;
  s.name = QStringLiteral("__typename");
  return s;
}

// `own`: whether this set gets a `__typename` of its own (false for the sets of
// inline fragments and for a subscription's top level).
void addTo(SelectionSet& set, bool own) {
  for (Selection& s : set) {
    // Leaves and fragment spreads have no set to extend; without this skip, id would become id {
    // __typename }.
    if (s.selections.empty()) continue;
    addTo(s.selections, s.kind == Selection::Kind::field);
  }
  // Inserting after the loop keeps its iterators valid. A set that already has the field is left
  // alone, so a second pass changes nothing.
  if (own && !hasTypename(set)) set.insert(set.begin(), typenameField());
}

}  // namespace

// The GraphQL specification allows a subscription a single root field, so its top level gets no
// addition, while the sets nested below it still do.
void addTypename(Document& document) {
  for (Definition& d : document.definitions) {
    addTo(d.selections, d.kind != Definition::Kind::subscription);
  }
}

QString print(const Document& document) {
  QString out;
  out.reserve(1024);
  bool first = true;
  for (const Definition& d : document.definitions) {
    if (!first) out += u"\n\n";
    first = false;
    switch (d.kind) {
      case Definition::Kind::fragment:
        out += QStringLiteral("fragment ") + d.name + QStringLiteral(" on ") + d.typeCondition + QChar(u' ');
        printSet(out, d.selections, 0);
        // A fragment is complete at this point; continue skips the operation name, variables and
        // body printed after the switch.
        continue;
      case Definition::Kind::query: out += u"query"; break;
      case Definition::Kind::mutation: out += u"mutation"; break;
      case Definition::Kind::subscription: out += u"subscription"; break;
    }
    if (!d.name.isEmpty()) out += QChar(u' ') + d.name;
    if (!d.variables.empty()) {
      out += u'(';
      bool firstVar = true;
      for (const VariableDefinition& v : d.variables) {
        if (!firstVar) out += u", ";
        firstVar = false;
        out += QChar(u'$') + v.name + QStringLiteral(": ");
        printType(out, v.type);
        // This tests whether a default is present, not its value, so a default of null is still
        // printed, as in $n: Int = null.
        if (v.defaultValue) {
          out += u" = ";
          printValue(out, *v.defaultValue);
        }
      }
      out += u')';
    }
    out += u' ';
    printSet(out, d.selections, 0);
  }
  return out;
}

// The selections are added to the parsed tree before printing, so they come out in the same layout
// as the rest.
QString prepareForWire(QStringView text) {
  Document doc = parse(text);
  addTypename(doc);
  return print(doc);
}

}  // namespace graphql::document
