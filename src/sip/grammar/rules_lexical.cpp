// Lexical rules: single characters, white space with line folding, separators,
// tokens, words, quoted strings, comments, text runs and UTF-8 byte classes.

#include "sip/grammar/char_classes.h"
#include "sip/grammar/expect_lists.h"
#include "sip/grammar/grammar_parser.h"

namespace sip::grammar {

// Matches the smallest pieces of the grammar and builds larger ones from them. A rule tests ch_,
// advances over what it accepts and returns a byte, a span or a list. Folded white space is made
// from blanks and line ends, separators put optional white space around one character, and quoted
// strings and comments use both. The outcome travels in the shared success flag, so a caller must
// test it right after the call it concerns, before another rule changes it.
#define KQ_ONE(var, name) static constexpr const char* var[] = {name};

// --- single characters ---

Value GrammarParser::byteOf(std::uint32_t classFlags) {
  if (!cc::is(ch_, classFlags)) return fail();
  // Copied first, because advance replaces ch_ with the next byte.
  const int c = ch_;
  advance();
  return ok(Value::byte(static_cast<uchar>(c)));
}

Value GrammarParser::_parse_CRLF() {
  KQ_ONE(e, "'\\r\\n'");
  return rule<R_CRLF>(E(e), [&] {
    if (ch_ != 13) return fail();
    const int p = cur_;
    // Both bytes are needed, so a carriage return alone fails.
    if (!litStr("\r\n", nullptr, false)) return fail();
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_DIGIT() {
  KQ_ONE(e, "DIGIT");
  return rule<R_DIGIT>(E(e), [&] {
    return byteOf(cc::Digit);
  });
}

Value GrammarParser::_parse_ALPHA() {
  KQ_ONE(e, "ALPHA");
  return rule<R_ALPHA>(E(e), [&] {
    return byteOf(cc::Alpha);
  });
}

Value GrammarParser::_parse_HEXDIG() {
  return rule<R_HEXDIG>(E(ex::kUnnamed), [&] {
    return byteOf(cc::Hex);
  });
}

Value GrammarParser::_parse_WSP() {
  return rule<R_WSP>(E(ex::kWsp), [&] {
    if (ch_ == ' ') return _parse_SP();
    if (ch_ == '\t') return _parse_HTAB();
    return fail();
  });
}

Value GrammarParser::_parse_OCTET() {
  KQ_ONE(e, "OCTET");
  return rule<R_OCTET>(E(e), [&] {
    // Accepts every byte value, zero included; only the end of input fails.
    if (ch_ < 0) return fail();
    const int c = ch_;
    advance();
    return ok(Value::byte(static_cast<uchar>(c)));
  });
}

Value GrammarParser::_parse_DQUOTE() {
  KQ_ONE(e, "DQUOTE");
  return rule<R_DQUOTE>(E(e), [&] {
    if (ch_ != '"') return fail();
    advance();
    return ok(Value::byte('"'));
  });
}

Value GrammarParser::_parse_SP() {
  KQ_ONE(e, "' '");
  return rule<R_SP>(E(e), [&] {
    if (ch_ != ' ') return fail();
    advance();
    return ok(Value::byte(' '));
  });
}

Value GrammarParser::_parse_HTAB() {
  KQ_ONE(e, "'\\t'");
  return rule<R_HTAB>(E(e), [&] {
    if (ch_ != '\t') return fail();
    advance();
    return ok(Value::byte('\t'));
  });
}

Value GrammarParser::_parse_alphanum() {
  KQ_ONE(e, "alphanum");
  return rule<R_alphanum>(E(e), [&] {
    return byteOf(cc::Alnum);
  });
}

Value GrammarParser::_parse_reserved() {
  KQ_ONE(e, "reserved");
  return rule<R_reserved>(E(e), [&] {
    return byteOf(cc::Reserved);
  });
}

Value GrammarParser::_parse_unreserved() {
  return rule<R_unreserved>(E(ex::kUnreserved), [&] {
    if (cc::is(ch_, cc::Alnum)) return _parse_alphanum();
    if (cc::is(ch_, cc::Mark)) return _parse_mark();
    return fail();
  });
}

Value GrammarParser::_parse_mark() {
  KQ_ONE(e, "mark");
  return rule<R_mark>(E(e), [&] {
    return byteOf(cc::Mark);
  });
}

Value GrammarParser::_parse_escaped() {
  KQ_ONE(e, "'%'");
  return rule<R_escaped>(E(e), [&] {
    if (ch_ != '%') return fail();
    const int p = cur_;
    // Exactly two hex digits must follow. The result is the text as written, so "%41" stays three
    // characters and is not decoded to "A".
    advance();
    _parse_HEXDIG();
    if (!success) return fail();
    _parse_HEXDIG();
    if (!success) return fail();
    return ok(spanFrom(p));
  });
}

// --- white space ---

Value GrammarParser::_parse_LWS() {
  return rule<R_LWS>(E(ex::kWsp), [&] {
    if (ch_ != '\t' && ch_ != '\r' && ch_ != ' ') return fail();
    // [ *WSP CRLF ]: a run of blanks only counts as the start of a fold when a
    // line end follows it; otherwise the group is given back whole.
    opt([&] {
      star([&] { return _parse_WSP(); });
      return _parse_CRLF();
    });
    // 1*WSP: a line end must be followed by white space to be a fold.
    _parse_WSP();
    if (!success) return fail();
    star([&] { return _parse_WSP(); });
    // However long the run, the value is one space: two blanks, a line end and a tab come back as
    // a single ' '.
    return ok(Value::byte(' '));
  });
}

Value GrammarParser::_parse_SWS() {
  // Absent white space is no error here, and callers go on without testing the result.
  return rule<R_SWS>(kEmpty, [&] { return opt([&] { return _parse_LWS(); }); });
}

Value GrammarParser::_parse_HCOLON() {
  KQ_ONE(e, ":");
  return rule<R_HCOLON>(E(e), [&] {
    // Before the colon only blanks and tabs are taken, so a folded line cannot stand between a
    // name and its colon. After the colon, SWS does allow a fold.
    star([&] {
      if (ch_ == ' ') return _parse_SP();
      if (ch_ == '\t') return _parse_HTAB();
      expect(E(ex::kWsp));
      return fail();
    });
    if (!lit(':', ":")) return fail();
    _parse_SWS();
    return ok(Value::byte(':'));
  });
}

// --- text ---

Value GrammarParser::_parse_TEXT_UTF8_TRIM() {
  return rule<R_TEXT_UTF8_TRIM>(kEmpty, [&] {
    const int p = cur_;
    // The first character must be visible text, so leading white space makes the rule fail instead
    // of being skipped.
    _parse_TEXT_UTF8char();
    if (!success) return fail();
    star([&] { return _parse_TEXT_UTF8char(); });
    // White space is kept only when more text follows it. For "a b" with two trailing blanks, the
    // last group finds no character after the blanks and is given back, so the span is "a b".
    star([&] {
      return seq([&] {
        star([&] { return _parse_LWS(); });
        return _parse_TEXT_UTF8char();
      });
    });
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_TEXT_UTF8char() {
  return rule<R_TEXT_UTF8char>(kEmpty, [&] {
    // Visible ASCII without the space, which is left to the white space rule of the caller.
    if (ch_ >= 0x21 && ch_ <= 0x7E) {
      const int c = ch_;
      advance();
      return ok(Value::byte(static_cast<uchar>(c)));
    }
    if (ch_ >= 192 && ch_ <= 253) return _parse_UTF8_NONASCII();
    return fail();
  });
}

Value GrammarParser::_parse_UTF8_NONASCII() {
  return rule<R_UTF8_NONASCII>(E(ex::kUnnamed), [&] {
    // The lead byte fixes how many continuation bytes must follow. 0xE2 falls in the second range,
    // so E2 82 AC gives a list of three bytes. A stray continuation byte, 0xFE or 0xFF cannot
    // lead.
    int conts = 0;
    if (ch_ >= 0xC0 && ch_ <= 0xDF) conts = 1;
    else if (ch_ >= 0xE0 && ch_ <= 0xEF) conts = 2;
    else if (ch_ >= 0xF0 && ch_ <= 0xF7) conts = 3;
    else if (ch_ >= 0xF8 && ch_ <= 0xFB) conts = 4;
    else if (ch_ >= 0xFC && ch_ <= 0xFD) conts = 5;
    else return fail();
    ValueList bytes;
    bytes.push_back(Value::byte(static_cast<uchar>(ch_)));
    advance();
    for (int i = 0; i < conts; ++i) {
      Value c = _parse_UTF8_CONT();
      // A sequence cut short or broken by another byte fails as a whole, and the bytes gathered so
      // far are dropped.
      if (!success) return fail();
      bytes.push_back(c);
    }
    return ok(Value::list(std::move(bytes)));
  });
}

Value GrammarParser::_parse_UTF8_CONT() {
  KQ_ONE(e, "UTF8_CONT");
  return rule<R_UTF8_CONT>(E(e), [&] {
    // The lower bound also rejects the end of input, where ch_ is negative.
    if (ch_ < 0x80 || ch_ > 0xBF) return fail();
    const int c = ch_;
    advance();
    return ok(Value::byte(static_cast<uchar>(c)));
  });
}

Value GrammarParser::_parse_LHEX() {
  return rule<R_LHEX>(kEmpty, [&] {
    if (cc::is(ch_, cc::Digit)) return _parse_DIGIT();
    // Only lower-case letters count as hex here, so "A" fails.
    if (ch_ >= 'a' && ch_ <= 'f') {
      const int c = ch_;
      advance();
      return ok(Value::byte(static_cast<uchar>(c)));
    }
    return fail();
  });
}

// --- tokens and words ---

Value GrammarParser::_parse_token() {
  return rule<R_token>(E(ex::kToken), [&] {
    // At least one character is required; an empty token is a failure, not an empty value.
    if (!cc::is(ch_, cc::Token)) return fail();
    const int p = cur_;
    while (cc::is(ch_, cc::Token)) advance();
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_token_nodot() {
  return rule<R_token_nodot>(E(ex::kTokenNoDot), [&] {
    if (!cc::is(ch_, cc::TokenNoDot)) return fail();
    const int p = cur_;
    while (cc::is(ch_, cc::TokenNoDot)) advance();
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_separators() {
  return rule<R_separators>(E(ex::kSeparators), [&] {
    return byteOf(cc::Separator);
  });
}

Value GrammarParser::_parse_word() {
  return rule<R_word>(E(ex::kWord), [&] {
    if (!cc::is(ch_, cc::Word)) return fail();
    const int p = cur_;
    while (cc::is(ch_, cc::Word)) advance();
    return ok(spanFrom(p));
  });
}

// --- separators with white space ---

namespace {
// Gives each separator character its own string and one-entry expectation list. Both are static,
// so pointers to them stay valid after the rule returns.
template <char C>
struct Sep {
  static constexpr char text[2] = {C, 0};
  static constexpr const char* list[] = {text};
};
}  // namespace

// Builds one rule per separator. The flags say on which side white space is swallowed, and the
// value is the bare character whatever was skipped around it.
#define KQ_SEPARATOR(NAME, CH, LEADING_SWS, TRAILING_SWS)             \
  Value GrammarParser::_parse_##NAME() {                              \
    return rule<R_##NAME>(E(Sep<CH>::list), [&] {                     \
      if (LEADING_SWS) _parse_SWS();                                  \
      if (!lit(CH, Sep<CH>::text)) return fail();                     \
      if (TRAILING_SWS) _parse_SWS();                                 \
      return ok(Value::byte(static_cast<uchar>(CH)));                 \
    });                                                               \
  }

// The angle brackets differ from the rest: "<" takes white space only before it and ">" only after
// it, so blanks inside the brackets are left for the enclosed rule to judge.
KQ_SEPARATOR(STAR, '*', true, true)
KQ_SEPARATOR(SLASH, '/', true, true)
KQ_SEPARATOR(EQUAL, '=', true, true)
KQ_SEPARATOR(LPAREN, '(', true, true)
KQ_SEPARATOR(RPAREN, ')', true, true)
KQ_SEPARATOR(RAQUOT, '>', false, true)
KQ_SEPARATOR(LAQUOT, '<', true, false)
KQ_SEPARATOR(COMMA, ',', true, true)
KQ_SEPARATOR(SEMI, ';', true, true)
KQ_SEPARATOR(COLON, ':', true, true)
#undef KQ_SEPARATOR

Value GrammarParser::_parse_LDQUOT() {
  KQ_ONE(e, "DQUOTE");
  return rule<R_LDQUOT>(E(e), [&] {
    // White space is skipped only outside the opening quote. What follows the quote belongs to the
    // string and must stay unread.
    _parse_SWS();
    _parse_DQUOTE();
    if (!success) return fail();
    return ok(Value::byte('"'));
  });
}

Value GrammarParser::_parse_RDQUOT() {
  KQ_ONE(e, "DQUOTE");
  return rule<R_RDQUOT>(E(e), [&] {
    _parse_DQUOTE();
    if (!success) return fail();
    // The mirror of the opening quote: blanks after the closing quote are skipped, those before it
    // are content.
    _parse_SWS();
    return ok(Value::byte('"'));
  });
}

// --- comments ---

Value GrammarParser::_parse_comment() {
  KQ_ONE(e, "(");
  return rule<R_comment>(E(e), [&] {
    // Comments nest by recursion; a bound keeps hostile input from exhausting
    // the stack. No real header nests anywhere near this deep.
    if (commentDepth_ >= kMaxCommentDepth) return fail();
    // This also takes white space on both sides of "(", so blanks at the start of a comment do not
    // appear among its parts.
    _parse_LPAREN();
    if (!success) return fail();
    ++commentDepth_;
    // Lowers the depth on every way out of the body, failures included. It is created after the
    // increment, so a failed "(" leaves the count alone and the two steps stay paired.
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{commentDepth_};
    // Gathers text, escapes and nested comments until none fits. In "(a(b))" the inner "(" reaches
    // _parse_comment, which takes "(b)" as one part, and the outer ")" is then left for the
    // closing rule.
    ValueList parts = starList([&] {
      if (ch_ == '\\') {
        Value v = _parse_quoted_pair();
        if (success) return v;
        return _parse_comment();
      }
      if (ch_ == 9 || ch_ == 13 || ch_ == 32 || cc::is(ch_, cc::Ctext) || (ch_ >= 192 && ch_ <= 253) || ch_ < 0) {
        Value v = _parse_ctext();
        if (success) return v;
      }
      return _parse_comment();
    });
    _parse_RPAREN();
    if (!success) return fail();
    // The value has three entries: the opening byte, the list of parts and the closing byte. A
    // nested comment appears among the parts in the same shape.
    return ok(Value::list({Value::byte('('), Value::list(std::move(parts)), Value::byte(')')}));
  });
}

Value GrammarParser::_parse_ctext() {
  return rule<R_ctext>(kEmpty, [&] {
    if (cc::is(ch_, cc::Ctext)) {
      const int c = ch_;
      advance();
      return ok(Value::byte(static_cast<uchar>(c)));
    }
    if (ch_ >= 192 && ch_ <= 253) return _parse_UTF8_NONASCII();
    // The end of input also goes to the white space rule, which fails there.
    if (ch_ == 9 || ch_ == 13 || ch_ == ' ' || ch_ < 0) return _parse_LWS();
    return fail();
  });
}

// --- quoted strings ---

namespace {
// Leaves out 34, the quote that ends the string, and 92, the backslash that starts an escape.
// Widening the ranges to include either would change where a string ends.
bool beginsQdtext(int c) {
  return c == 9 || c == 13 || c == 32 || c == 33 || (c >= 35 && c <= 91) || (c >= 93 && c <= 126) ||
         (c >= 192 && c <= 253);
}
}  // namespace

// *( qdtext / quoted_pair ): plain text bytes have no action and are taken in
// one sweep; white space, UTF-8 sequences and escapes go through their rules.
void GrammarParser::quotedContent() {
  star([&] {
    if (ch_ == 33 || (ch_ >= 35 && ch_ <= 91) || (ch_ >= 93 && ch_ <= 126)) {
      do advance();
      while (ch_ == 33 || (ch_ >= 35 && ch_ <= 91) || (ch_ >= 93 && ch_ <= 126));
      // No value is returned because both callers work from cursor positions, not from the pieces
      // matched here.
      return ok({});
    }
    if (ch_ == '\\') return _parse_quoted_pair();
    if (beginsQdtext(ch_) || ch_ < 0) return _parse_qdtext();
    return fail();
  });
}

Value GrammarParser::_parse_quoted_string() {
  KQ_ONE(e, "DQUOTE");
  return rule<R_quoted_string>(E(e), [&] {
    // Taken before the white space, so the returned span covers any leading blanks as well as both
    // quotes.
    const int p = cur_;
    _parse_SWS();
    _parse_DQUOTE();
    if (!success) return fail();
    quotedContent();
    _parse_DQUOTE();
    if (!success) return fail();
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_quoted_string_clean() {
  KQ_ONE(e, "DQUOTE");
  return rule<R_quoted_string_clean>(E(e), [&] {
    _parse_SWS();
    _parse_DQUOTE();
    if (!success) return fail();
    const int contentStart = cur_;
    quotedContent();
    // Must be read before the closing quote is consumed, or the quote would count as content.
    const int contentEnd = cur_;
    _parse_DQUOTE();
    if (!success) return fail();
    // The content between the quotes with each quoted pair replaced by the
    // character it escapes, scanned left to right without overlap.
    QByteArray out;
    // Unescaping only removes bytes, so the raw length is enough room.
    out.reserve(contentEnd - contentStart);
    for (int i = contentStart; i < contentEnd; ++i) {
      // Steps onto the escaped byte and copies it unexamined. The content a\"b becomes a"b, and
      // two backslashes become one, the second not starting a new escape. Line folds are copied as
      // they stand.
      if (in_[i] == '\\' && i + 1 < contentEnd) ++i;
      out.append(static_cast<char>(in_[i]));
    }
    // Decoding waits until the bytes are complete, so a multi-byte character is converted in one
    // piece.
    return ok(Value::text(QString::fromUtf8(out)));
  });
}

Value GrammarParser::_parse_qdtext() {
  return rule<R_qdtext>(E(ex::kUnnamed), [&] {
    if (ch_ == 9 || ch_ == 13 || ch_ == 32 || ch_ < 0) return _parse_LWS();
    if (ch_ == 33 || (ch_ >= 35 && ch_ <= 91) || (ch_ >= 93 && ch_ <= 126)) {
      const int c = ch_;
      advance();
      return ok(Value::byte(static_cast<uchar>(c)));
    }
    if (ch_ >= 192 && ch_ <= 253) return _parse_UTF8_NONASCII();
    return fail();
  });
}

Value GrammarParser::_parse_quoted_pair() {
  KQ_ONE(e, "'\\'");
  return rule<R_quoted_pair>(E(e), [&] {
    if (ch_ != '\\') return fail();
    advance();
    // A backslash may escape any ASCII byte except line feed and carriage return. The end of input
    // and bytes above 127 are refused, so a UTF-8 character cannot be escaped.
    if (ch_ < 0 || ch_ == 10 || ch_ == 13 || ch_ > 127) {
      success = false;
      expect(E(ex::kUnnamed));
      return fail();
    }
    const int c = ch_;
    advance();
    // The backslash stays in the value; dropping it is left to _parse_quoted_string_clean, which
    // works on the raw bytes.
    return ok(Value::list({Value::byte('\\'), Value::byte(static_cast<uchar>(c))}));
  });
}

}  // namespace sip::grammar
