// The document model: parse, `__typename` and print, and where parsing fails.

#include "graphql/document/document.h"

#include <gtest/gtest.h>

using namespace graphql::document;

namespace {

// Decodes the literal as UTF-8 and hands it to prepareForWire; the cases below compare the printed
// result whole, indentation included.
QString wire(const char* text) { return prepareForWire(QString::fromUtf8(text)); }

TEST(DocumentModel, TypenameGoesFirstInEveryFieldSetAndAtTheTopOfQueriesOnly) {
  struct Case {
    const char* name;
    const char* text;
    const char* printed;
  };
  // With an alias the answer carries the value under t, so the aliased row still expects a plain
  // __typename in front. In the subscription row the root set stays bare, while the set under
  // callCreated gets one.
  const Case cases[] = {
      {"query", "query q { a { b } }", "query q {\n  __typename\n  a {\n    __typename\n    b\n  }\n}"},
      {"mutation", "mutation m($x: ID!) { a(id: $x) { b } }",
       "mutation m($x: ID!) {\n  __typename\n  a(id: $x) {\n    __typename\n    b\n  }\n}"},
      {"subscription top level has none",
       "subscription s($c: String) { callCreated(customerId: $c) { id } }",
       "subscription s($c: String) {\n  callCreated(customerId: $c) {\n    __typename\n    id\n  }\n}"},
      {"present typename stays where it is, once", "query q { a { id __typename } }",
       "query q {\n  __typename\n  a {\n    id\n    __typename\n  }\n}"},
      {"an aliased __typename does not count", "query q { a { t: __typename } }",
       "query q {\n  __typename\n  a {\n    __typename\n    t: __typename\n  }\n}"},
      {"inline fragments get none, their fields do",
       "query q { a { ... on B { c { d } } } }",
       "query q {\n  __typename\n  a {\n    __typename\n    ... on B {\n      c {\n        __typename\n        d\n"
       "      }\n    }\n  }\n}"},
      {"fragment definitions get one",
       "query q { a { ...F } } fragment F on A { b }",
       "query q {\n  __typename\n  a {\n    __typename\n    ...F\n  }\n}\n\nfragment F on A {\n  __typename\n  b\n}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wire(c.text), QString::fromUtf8(c.printed)) << c.name;
  }
}

TEST(DocumentModel, PrintsEveryKindOfValueAndTypeSoThatItParsesBackTheSame) {
  const char* text =
      "query q($a: [ID!]!, $b: Int = 3, $c: [[String]], $d: In = {k: [1, 2.5e3, \"x\\\"y\\n\\u00e9\"], e: RED}) "
      "{ f(a: $a, b: null, c: true, d: {x: -0, y: []}) { g: h } }";
  // Parsed documents are compared because the texts differ: the source is on one line and spells é
  // as an escape.
  const Document first = parse(QString::fromUtf8(text));
  const QString printed = print(first);
  EXPECT_EQ(parse(printed), first);
  EXPECT_TRUE(printed.contains(QStringLiteral("$a: [ID!]!, $b: Int = 3, $c: [[String]]"))) << printed.toStdString();
  // Equality alone would not show how a string is spelled. The escape for é comes out as the
  // letter itself, while the quote and the line break stay escaped.
  EXPECT_TRUE(printed.contains(QStringLiteral("\"x\\\"y\\né\""))) << printed.toStdString();
  // variables[3] is $d and fields[1] its entry e: RED. A bare word must be kept as an enumeration
  // value, distinct from a quoted string.
  EXPECT_EQ(first.definitions[0].variables[3].defaultValue->fields[1].second.kind, Value::Kind::enumValue);
}

TEST(DocumentModel, CommentsCommasAndBlockStringsAreUnderstood) {
  // The two content lines share an indent of four, which is removed, and the blank first and last
  // lines go. That leaves "one" and, two spaces in, "two". The doubled comma separates like a
  // space.
  const Document d = parse(QStringLiteral("# head\nquery q { a(s: \"\"\"\n    one\n      two\n    \"\"\"),, b }"));
  ASSERT_EQ(d.definitions[0].selections.size(), 2u);
  EXPECT_EQ(d.definitions[0].selections[0].arguments[0].value.text, QStringLiteral("one\n  two"));
}

TEST(DocumentModel, ParseErrorsNameLineAndColumn) {
  struct Case {
    const char* text;
    int line;
    int column;
  };
  // Positions count from 1. In the line "  a(b: )" the closing parenthesis, where a value was due,
  // is column 8. The unterminated "query q { a" has 11 characters and reports column 12, just past
  // its end.
  const Case cases[] = {
      {"query q {\n  \n  }\n", 3, 3},           // an empty selection set
      {"", 1, 1},                                // nothing at all
      {"query q {\n  a(b: )\n}", 2, 8},         // a missing value
      {"query q { a", 1, 12},                    // unterminated
      {"query q { a(s: \"x\n\") }", 1, 18},     // a line break inside a string
      {"query q { a @skip }", 1, 13},            // directives are not part of the subset
      {"query q($x: ) { a }", 1, 13},            // a missing type
      {"query q { a: }", 1, 14},                 // an alias without a field
      {"query q { 1a }", 1, 12},                 // a name glued to a number
  };
  for (const Case& c : cases) {
    try {
      (void)parse(QString::fromUtf8(c.text));
      // Reached only if parse returned without throwing.
      ADD_FAILURE() << "parsed: " << c.text;
    } catch (const ParseError& e) {
      EXPECT_EQ(e.line(), c.line) << c.text << " -> " << e.what();
      EXPECT_EQ(e.column(), c.column) << c.text << " -> " << e.what();
    }
  }
}

TEST(DocumentModel, NamesFollowTheGrammar) {
  EXPECT_TRUE(isName(u"_a1"));
  EXPECT_TRUE(isName(u"__typename"));
  EXPECT_FALSE(isName(u""));
  EXPECT_FALSE(isName(u"1a"));
  EXPECT_FALSE(isName(u"a-b"));
  EXPECT_FALSE(isName(u"a b"));
  // Letters outside ASCII do not count as name characters.
  EXPECT_FALSE(isName(u"é"));
}

}  // namespace
