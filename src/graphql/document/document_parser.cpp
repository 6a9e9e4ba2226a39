// A recursive-descent parser for the operation subset of the GraphQL grammar
// (October 2021 edition): punctuators, names, numbers and strings (block strings
// included) as its lexical tokens; whitespace, commas and comments ignored.

#include "graphql/document/document.h"

#include <QStringList>

namespace graphql::document {

// The base class carries the full text with its position, while reason_ keeps the bare message.
// The message is inserted last because it can quote document text, and a "%1" in it would be
// replaced by a later arg call.
ParseError::ParseError(const QString& message, int line, int column)
    : std::runtime_error(QStringLiteral("Syntax error at %1:%2: %3").arg(line).arg(column).arg(message).toStdString()),
      reason_(message),
      line_(line),
      column_(column) {}

// Comparing the shared pointers themselves would compare addresses, so the item types are compared
// by content. The first test ensures that both sides have an item or neither does, which makes the
// dereference below valid.
bool TypeRef::operator==(const TypeRef& o) const {
  if (name != o.name || nonNull != o.nonNull || bool(item) != bool(o.item)) return false;
  return !item || *item == *o.item;
}

// Default values are compared by content in the same way, after checking that both are present or
// both absent.
bool VariableDefinition::operator==(const VariableDefinition& o) const {
  if (name != o.name || !(type == o.type) || bool(defaultValue) != bool(o.defaultValue)) return false;
  return !defaultValue || *defaultValue == *o.defaultValue;
}

// The ranges are spelled out because QChar's letter test would also accept letters outside ASCII.
// A digit is allowed from the second character on, so "_1a" is a name, but "1a" and the empty text
// are not.
bool isName(QStringView t) {
  if (t.isEmpty()) return false;
  for (qsizetype i = 0; i < t.size(); ++i) {
    const char16_t c = t[i].unicode();
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!(letter || (digit && i > 0))) return false;
  }
  return true;
}

namespace {

// The spread has its own kind because its three dots do not fit the single character that a punct
// token holds.
enum class Tok { end, punct, spread, name, intValue, floatValue, string };

// For strings, text holds the decoded content, not the source; for names and numbers it is the
// source spelling. start is the offset of the first character and serves error positions.
struct Token {
  Tok kind = Tok::end;
  char16_t punct = 0;
  QString text;
  qsizetype start = 0;
};

bool nameStart(char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool digit(char16_t c) { return c >= '0' && c <= '9'; }

// Works with one token of lookahead: tok_ is the current token, not yet consumed, and pos_ stands
// just behind it. Each grammar method expects tok_ to be the first token of its construct and
// leaves it on the first token after. A fault at any depth throws ParseError, so no partial
// document is returned.
class Parser {
 public:
  // Loads the first token, so the constructor itself can already throw ParseError.
  explicit Parser(QStringView text) : s_(text) { advance(); }

  Document document() {
    Document doc;
    // A text of nothing but blanks and comments also ends up here, since those never become
    // tokens.
    if (tok_.kind == Tok::end) fail(tok_.start, QStringLiteral("Unexpected <EOF>: a document needs a definition"));
    while (tok_.kind != Tok::end) doc.definitions.push_back(definition());
    return doc;
  }

 private:
  // The position is counted from the start of the text only when an error occurs, so tokens need
  // to carry just an offset. Columns count UTF-16 units.
  [[noreturn]] void fail(qsizetype at, const QString& message) const {
    int line = 1;
    int column = 1;
    for (qsizetype i = 0; i < at && i < s_.size(); ++i) {
      const char16_t c = s_[i].unicode();
      // A "\r\n" pair is one line break: its "\r" changes nothing and its "\n" starts the line. In
      // "a\r\nb" the "b" is therefore at 2:1. A lone "\r" starts a line by itself.
      if (c == '\n' || (c == '\r' && !(i + 1 < s_.size() && s_[i + 1] == u'\n'))) {
        ++line;
        column = 1;
      } else if (c != '\r') {
        ++column;
      }
    }
    throw ParseError(message, line, column);
  }

  QString describe(const Token& t) const {
    switch (t.kind) {
      case Tok::end: return QStringLiteral("<EOF>");
      case Tok::punct: return QStringLiteral("\"%1\"").arg(QChar(t.punct));
      case Tok::spread: return QStringLiteral("\"...\"");
      case Tok::name: return QStringLiteral("Name \"%1\"").arg(t.text);
      case Tok::intValue:
      case Tok::floatValue: return QStringLiteral("Number \"%1\"").arg(t.text);
      case Tok::string: return QStringLiteral("String");
    }
    return {};
  }

  [[noreturn]] void unexpected(const QString& wanted) const {
    fail(tok_.start, QStringLiteral("Expected %1, found %2").arg(wanted, describe(tok_)));
  }

  // Commas are skipped like blanks, which is why the list, argument and variable loops below never
  // look for a separator. A comment runs up to the line end, which the next pass skips.
  void skipIgnored() {
    while (pos_ < s_.size()) {
      const char16_t c = s_[pos_].unicode();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == 0xFEFF) {
        ++pos_;
      } else if (c == '#') {
        while (pos_ < s_.size() && s_[pos_] != u'\n' && s_[pos_] != u'\r') ++pos_;
      } else {
        return;
      }
    }
  }

  void advance() {
    skipIgnored();
    // Starting from a fresh token clears the previous text and punctuator, and leaves the kind at
    // end, which is the right answer when the text is used up.
    tok_ = Token{};
    tok_.start = pos_;
    if (pos_ >= s_.size()) return;
    const char16_t c = s_[pos_].unicode();
    if (c == '.') {
      if (pos_ + 2 < s_.size() && s_[pos_ + 1] == u'.' && s_[pos_ + 2] == u'.') {
        tok_.kind = Tok::spread;
        pos_ += 3;
        return;
      }
      fail(pos_, QStringLiteral("Unexpected \".\""));
    }
    // "@" is accepted as a token so that noDirectives can reject it with a message of its own.
    if (QStringView(u"!$&():=@[]{}|").contains(QChar(c))) {
      tok_.kind = Tok::punct;
      tok_.punct = c;
      ++pos_;
      return;
    }
    if (nameStart(c)) {
      const qsizetype b = pos_;
      while (pos_ < s_.size() && (nameStart(s_[pos_].unicode()) || digit(s_[pos_].unicode()))) ++pos_;
      tok_.kind = Tok::name;
      tok_.text = s_.mid(b, pos_ - b).toString();
      return;
    }
    if (c == '-' || digit(c)) return number();
    if (c == '"') return string();
    fail(pos_, QStringLiteral("Unexpected character \"%1\"").arg(QChar(c)));
  }

  // Checks the form but keeps the literal as written, so "1.50" stays "1.50" and no precision or
  // range is lost. Either a fraction or an exponent makes it a float.
  void number() {
    const qsizetype b = pos_;
    bool isFloat = false;
    if (s_[pos_] == u'-') ++pos_;
    if (pos_ >= s_.size() || !digit(s_[pos_].unicode())) fail(pos_, QStringLiteral("Invalid number: expected a digit"));
    // A leading zero must stand alone: "0" and "0.5" pass, "01" fails.
    if (s_[pos_] == u'0') {
      ++pos_;
      if (pos_ < s_.size() && digit(s_[pos_].unicode())) fail(pos_, QStringLiteral("Invalid number: unexpected digit after 0"));
    } else {
      while (pos_ < s_.size() && digit(s_[pos_].unicode())) ++pos_;
    }
    auto digits = [&] {
      if (pos_ >= s_.size() || !digit(s_[pos_].unicode())) fail(pos_, QStringLiteral("Invalid number: expected a digit"));
      while (pos_ < s_.size() && digit(s_[pos_].unicode())) ++pos_;
    };
    if (pos_ < s_.size() && s_[pos_] == u'.') {
      isFloat = true;
      ++pos_;
      digits();
    }
    if (pos_ < s_.size() && (s_[pos_] == u'e' || s_[pos_] == u'E')) {
      isFloat = true;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == u'+' || s_[pos_] == u'-')) ++pos_;
      digits();
    }
    // Without this check "12ab" would silently split into a number and a name, and "1.2.3" would
    // fail later with a less exact message.
    if (pos_ < s_.size() && (nameStart(s_[pos_].unicode()) || s_[pos_] == u'.')) {
      fail(pos_, QStringLiteral("Invalid number: unexpected \"%1\"").arg(s_[pos_]));
    }
    tok_.kind = isFloat ? Tok::floatValue : Tok::intValue;
    tok_.text = s_.mid(b, pos_ - b).toString();
  }

  static int hex(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void string() {
    // Must be tested first, because an opening triple quote would otherwise be read as an empty
    // string followed by another quote.
    if (s_.mid(pos_).startsWith(u"\"\"\"")) return blockString();
    ++pos_;
    QString out;
    while (true) {
      if (pos_ >= s_.size()) fail(pos_, QStringLiteral("Unterminated string"));
      const char16_t c = s_[pos_].unicode();
      if (c == '\n' || c == '\r') fail(pos_, QStringLiteral("Unterminated string"));
      if (c == '"') {
        ++pos_;
        break;
      }
      if (c != '\\') {
        out.append(QChar(c));
        ++pos_;
        continue;
      }
      if (pos_ + 1 >= s_.size()) fail(pos_, QStringLiteral("Unterminated string"));
      const char16_t e = s_[pos_ + 1].unicode();
      // Steps over the backslash and the letter together, so a bad escape is reported at pos_ - 1,
      // the letter itself.
      pos_ += 2;
      switch (e) {
        case '"': out.append(u'"'); break;
        case '\\': out.append(u'\\'); break;
        case '/': out.append(u'/'); break;
        case 'b': out.append(u'\b'); break;
        case 'f': out.append(u'\f'); break;
        case 'n': out.append(u'\n'); break;
        case 'r': out.append(u'\r'); break;
        case 't': out.append(u'\t'); break;
        // Four hex digits give one UTF-16 unit: "0041" builds up 0, 0, 4 and 65, which is "A". A
        // character beyond 16 bits can be written as two escapes, whose units then stand side by
        // side in the QString as a surrogate pair.
        case 'u': {
          int v = 0;
          for (int i = 0; i < 4; ++i) {
            // The end of the text is treated like a wrong digit, so a cut-off escape fails without
            // reading past the end.
            const int h = pos_ < s_.size() ? hex(s_[pos_].unicode()) : -1;
            if (h < 0) fail(pos_, QStringLiteral("Invalid Unicode escape sequence"));
            v = v * 16 + h;
            ++pos_;
          }
          out.append(QChar(char16_t(v)));
          break;
        }
        default: fail(pos_ - 1, QStringLiteral("Invalid character escape sequence"));
      }
    }
    tok_.kind = Tok::string;
    tok_.text = out;
  }

  // Block strings: raw text with \""" as the only escape, common indentation removed.
  void blockString() {
    pos_ += 3;
    QString raw;
    while (true) {
      if (pos_ >= s_.size()) fail(pos_, QStringLiteral("Unterminated string"));
      if (s_.mid(pos_).startsWith(u"\"\"\"")) {
        pos_ += 3;
        break;
      }
      // All four characters are skipped at once, otherwise the three quotes would be taken for the
      // end of the string on the next pass.
      if (s_.mid(pos_).startsWith(u"\\\"\"\"")) {
        raw.append(u"\"\"\"");
        pos_ += 4;
        continue;
      }
      raw.append(s_[pos_]);
      ++pos_;
    }
    // The pairs are replaced before the lone "\r", or each "\r\n" would turn into two line breaks.
    raw.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = raw.split(u'\n');
    // -1 means that no line with text has been seen yet. The first line is left out because it
    // begins right behind the opening quotes, and blank lines do not count either. Lines indented
    // by 4 and 6 give 4, so the second keeps 2 blanks.
    qsizetype common = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QString& l = lines[i];
      qsizetype ind = 0;
      while (ind < l.size() && (l[ind] == u' ' || l[ind] == u'\t')) ++ind;
      if (ind < l.size() && (common < 0 || ind < common)) common = ind;
    }
    if (common > 0) {
      for (qsizetype i = 1; i < lines.size(); ++i) lines[i] = lines[i].mid(common);
    }
    // Blank lines are removed only at the two ends; those between lines of text stay. A string
    // that is blank throughout becomes empty.
    auto blank = [](const QString& l) { return l.trimmed().isEmpty(); };
    while (!lines.isEmpty() && blank(lines.front())) lines.removeFirst();
    while (!lines.isEmpty() && blank(lines.back())) lines.removeLast();
    tok_.kind = Tok::string;
    tok_.text = lines.join(u'\n');
  }

  bool isPunct(char16_t c) const { return tok_.kind == Tok::punct && tok_.punct == c; }

  void expect(char16_t c) {
    if (!isPunct(c)) unexpected(QStringLiteral("\"%1\"").arg(QChar(c)));
    advance();
  }

  // Keywords are ordinary names to the tokenizer, so a field or an argument may be called "query"
  // or "on".
  QString name() {
    if (tok_.kind != Tok::name) unexpected(QStringLiteral("Name"));
    QString n = tok_.text;
    advance();
    return n;
  }

  void noDirectives() {
    if (isPunct('@')) fail(tok_.start, QStringLiteral("Directives are not supported"));
  }

  Definition definition() {
    Definition d;
    // The short form without a keyword is an anonymous query and cannot have variables.
    if (isPunct('{')) {
      d.kind = Definition::Kind::query;
      d.selections = selectionSet();
      return d;
    }
    if (tok_.kind != Tok::name) unexpected(QStringLiteral("a definition"));
    const QString word = tok_.text;
    if (word == u"fragment") {
      advance();
      d.kind = Definition::Kind::fragment;
      // A fragment cannot be named "on", because after a spread that word announces a type
      // condition.
      if (tok_.kind == Tok::name && tok_.text == u"on") unexpected(QStringLiteral("a fragment name"));
      d.name = name();
      if (!(tok_.kind == Tok::name && tok_.text == u"on")) unexpected(QStringLiteral("\"on\""));
      advance();
      d.typeCondition = name();
      noDirectives();
      d.selections = selectionSet();
      return d;
    }
    if (word == u"query") d.kind = Definition::Kind::query;
    else if (word == u"mutation") d.kind = Definition::Kind::mutation;
    else if (word == u"subscription") d.kind = Definition::Kind::subscription;
    else unexpected(QStringLiteral("a definition"));
    advance();
    if (tok_.kind == Tok::name) d.name = name();
    if (isPunct('(')) {
      advance();
      // Empty parentheses are refused, as the grammar asks for at least one variable. The loop
      // below needs no check for the end of the text, because variableDefinition fails when it
      // finds no "$".
      if (isPunct(')')) unexpected(QStringLiteral("a variable definition"));
      while (!isPunct(')')) d.variables.push_back(variableDefinition());
      advance();
    }
    noDirectives();
    d.selections = selectionSet();
    return d;
  }

  VariableDefinition variableDefinition() {
    VariableDefinition v;
    expect('$');
    v.name = name();
    expect(':');
    v.type = type();
    if (isPunct('=')) {
      advance();
      // The flag true forbids variables in a default value, and value passes it on, so they are
      // refused inside nested lists and objects too.
      v.defaultValue = std::make_shared<Value>(value(true));
    }
    noDirectives();
    return v;
  }

  // Recurses for the item type and then reads the "!" of its own level: "[Int!]!" gives a non-null
  // list whose item is a non-null Int.
  TypeRef type() {
    TypeRef t;
    if (isPunct('[')) {
      advance();
      t.item = std::make_shared<TypeRef>(type());
      expect(']');
    } else {
      t.name = name();
    }
    if (isPunct('!')) {
      t.nonNull = true;
      advance();
    }
    return t;
  }

  Value value(bool constant) {
    Value v;
    switch (tok_.kind) {
      case Tok::punct:
        if (tok_.punct == '$') {
          if (constant) fail(tok_.start, QStringLiteral("Unexpected variable in a constant value"));
          advance();
          v.kind = Value::Kind::variable;
          v.text = name();
          return v;
        }
        if (tok_.punct == '[') {
          advance();
          v.kind = Value::Kind::list;
          while (!isPunct(']')) {
            // Lets a list that is never closed fail with a message that names the missing bracket,
            // where value would only ask for a value.
            if (tok_.kind == Tok::end) unexpected(QStringLiteral("\"]\""));
            v.items.push_back(value(constant));
          }
          advance();
          return v;
        }
        if (tok_.punct == '{') {
          advance();
          v.kind = Value::Kind::object;
          // The end of the text needs no check here, since name fails on it. Fields keep their
          // written order, and repeated keys are not merged.
          while (!isPunct('}')) {
            QString key = name();
            expect(':');
            v.fields.emplace_back(std::move(key), value(constant));
          }
          advance();
          return v;
        }
        break;
      case Tok::intValue:
      case Tok::floatValue:
        v.kind = tok_.kind == Tok::intValue ? Value::Kind::intValue : Value::Kind::floatValue;
        v.text = tok_.text;
        advance();
        return v;
      case Tok::string:
        v.kind = Value::Kind::string;
        v.text = tok_.text;
        advance();
        return v;
      case Tok::name:
        // These words arrive as plain names and are told apart only here; any other bare name is
        // an enumeration value.
        if (tok_.text == u"true" || tok_.text == u"false") v.kind = Value::Kind::boolean;
        else if (tok_.text == u"null") v.kind = Value::Kind::null;
        else v.kind = Value::Kind::enumValue;
        v.text = tok_.text;
        advance();
        return v;
      default: break;
    }
    // Reached by the end of the text, a spread, or a punctuator that opens no value, such as ")".
    unexpected(QStringLiteral("a value"));
  }

  SelectionSet selectionSet() {
    expect('{');
    SelectionSet set;
    // At least one selection is required, so "{}" fails instead of giving an empty set.
    if (isPunct('}')) unexpected(QStringLiteral("a selection"));
    while (!isPunct('}')) {
      if (tok_.kind == Tok::end) unexpected(QStringLiteral("\"}\""));
      set.push_back(selection());
    }
    advance();
    return set;
  }

  Selection selection() {
    Selection s;
    if (tok_.kind == Tok::spread) {
      advance();
      // After the dots, a name other than "on" is a fragment spread. Everything else is an inline
      // fragment, whose type condition is optional, as in "... { id }".
      if (tok_.kind == Tok::name && tok_.text != u"on") {
        s.kind = Selection::Kind::fragmentSpread;
        s.name = name();
        noDirectives();
        return s;
      }
      s.kind = Selection::Kind::inlineFragment;
      if (tok_.kind == Tok::name) {
        advance();
        s.typeCondition = name();
      }
      noDirectives();
      s.selections = selectionSet();
      return s;
    }
    s.kind = Selection::Kind::field;
    s.name = name();
    // Whether the first name is an alias shows only at the colon: for "boss: user" it is moved to
    // alias and "user" becomes the name.
    if (isPunct(':')) {
      advance();
      s.alias = s.name;
      s.name = name();
    }
    if (isPunct('(')) {
      advance();
      if (isPunct(')')) unexpected(QStringLiteral("an argument"));
      while (!isPunct(')')) {
        Argument a;
        a.name = name();
        expect(':');
        a.value = value(false);
        s.arguments.push_back(std::move(a));
      }
      advance();
    }
    noDirectives();
    // A field without braces keeps an empty set, which marks it as a leaf, because written sets
    // are never empty.
    if (isPunct('{')) s.selections = selectionSet();
    return s;
  }

  // Only a view, so the text must outlive the parser. The tokens copy what they need, so the
  // finished Document does not depend on it.
  QStringView s_;
  qsizetype pos_ = 0;
  Token tok_;
};

}  // namespace

Document parse(QStringView text) { return Parser(text).document(); }

}  // namespace graphql::document
