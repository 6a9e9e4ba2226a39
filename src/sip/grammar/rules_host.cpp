// Hosts: host names, IPv4 and IPv6 addresses and the lenient host token. Every
// host rule stores its host and kind into the record when it matches, wherever
// it runs; the URI rules read both right after and then clear them.

#include "sip/grammar/char_classes.h"
#include "sip/grammar/expect_lists.h"
#include "sip/grammar/grammar_parser.h"

namespace sip::grammar {

namespace {
// Recognises a host at the cursor and leaves its text and kind in data_. _parse_host picks the
// attempts by the first byte and goes back with seek before each further one, because names,
// addresses and tokens can begin alike. Address rules are built from octets or groups of hex
// digits. Every successful host rule ends in hostValue, which overwrites the previous record, so
// when host rules nest the outermost match must store last.
constexpr const char* kAlphaList[] = {"ALPHA"};
constexpr const char* kAlnumList[] = {"alphanum"};
constexpr const char* kBracket[] = {"["};
constexpr const char* kH16[] = {"h16"};
}  // namespace

// The last call wins. For "[::1]" the address rule first stores "::1", then the reference rule
// replaces it with "[::1]".
Value GrammarParser::hostValue(const QString& type, const QString& host) {
  data_->host = host;
  data_->host_type = type;
  return Value::map({{QStringLiteral("host_type"), Value::text(type)}, {QStringLiteral("host"), Value::text(host)}});
}

Value GrammarParser::_parse_host() {
  return rule<R_host>(E(ex::kUnnamed), [&] {
    const int p = cur_;
    if (cc::is(ch_, cc::Digit)) {
      Value v = _parse_hostname();
      if (success) return v;
      seek(p);
      v = _parse_IPv4address();
      if (success) return v;
      seek(p);
      return _parse_hosttoken();
    }
    // "a.1" fails as a host name because its last label starts with a digit, so the token rule
    // gets a try from the first byte.
    if (cc::is(ch_, cc::Alpha)) {
      Value v = _parse_hostname();
      if (success) return v;
      seek(p);
      return _parse_hosttoken();
    }
    if (ch_ == '[') return _parse_IPv6reference();
    // A lone "+" is the sign of a telephone user, never a host.
    if (cc::is(ch_, cc::TokenNoDot) && ch_ != '+') return _parse_hosttoken();
    // With no byte left neither rule can match. They run for the expectations they register, and
    // their results are dropped.
    if (ch_ < 0) {
      _parse_hostname();
      _parse_IPv6reference();
      return fail();
    }
    return fail();
  });
}

Value GrammarParser::_parse_hostname() {
  return rule<R_hostname>(E(kAlphaList), [&] {
    const int p = cur_;
    if (!cc::is(ch_, cc::Alnum)) {
      expect(E(kAlnumList));
      return fail();
    }
    // Labels left to right: a label followed by "." and an alphanum is a domain
    // label and takes its dot; the label after the last such dot is the top label.
    for (;;) {
      // Kept so that the last label can be read again as a top label, which must begin with a
      // letter.
      const int labelStart = cur_;
      _parse_domainlabel();
      if (!success) break;
      // The byte after the dot is checked before the dot is taken. In "example.com." the first dot
      // joins two labels, while the last one stays for the optional dot after the top label.
      if (ch_ == '.' && cur_ + 1 < len_ && cc::is(in_[cur_ + 1], cc::Alnum)) {
        advance();
        continue;
      }
      seek(labelStart);
      break;
    }
    _parse_toplabel();
    if (!success) return fail();
    if (ch_ == '.') advance();
    // Names are stored in lower case, including a final dot if there was one. The token rule below
    // keeps the case as written.
    return ok(hostValue(QStringLiteral("domain"), textFrom(p).toLower()));
  });
}

Value GrammarParser::_parse_domainlabel() {
  return rule<R_domainlabel>(E(kAlnumList), [&] {
    if (!cc::is(ch_, cc::Alnum)) return fail();
    const int p = cur_;
    advance();
    while (cc::is(ch_, cc::Label)) advance();
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_toplabel() {
  return rule<R_toplabel>(E(kAlphaList), [&] {
    if (!cc::is(ch_, cc::Alpha)) return fail();
    const int p = cur_;
    advance();
    while (cc::is(ch_, cc::Label)) advance();
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_hosttoken() {
  return rule<R_hosttoken>(E(ex::kTokenNoDot), [&] {
    if (!cc::is(ch_, cc::TokenNoDot)) return fail();
    const int p = cur_;
    _parse_token_nodot();
    if (!success) return fail();
    return ok(hostValue(QStringLiteral("domain"), textFrom(p)));
  });
}

Value GrammarParser::_parse_IPv4address() {
  return rule<R_IPv4address>(E(ex::kUnnamed), [&] {
    if (!cc::is(ch_, cc::Digit)) return fail();
    const int p = cur_;
    for (int i = 0; i < 4; ++i) {
      // The dot is required before the second, third and fourth octets only, so nothing after the
      // fourth is consumed.
      if (i > 0 && !lit('.', ".")) return fail();
      _parse_dec_octet();
      if (!success) return fail();
    }
    return ok(hostValue(QStringLiteral("IPv4"), textFrom(p)));
  });
}

Value GrammarParser::_parse_dec_octet() {
  return rule<R_dec_octet>(E(ex::kUnnamed), [&] {
    // Looks ahead without moving. Past the end it gives -1, which fails every digit and range test
    // below, so short input needs no separate length checks.
    auto at = [&](int i) { return cur_ + i < len_ ? static_cast<int>(in_[cur_ + i]) : -1; };
    auto digit = [](int c) { return c >= '0' && c <= '9'; };
    const int c0 = at(0), c1 = at(1), c2 = at(2);
    if (!digit(c0)) return fail();
    // The first alternative that matches, in grammar order: 25[0-5], 2[0-4]D,
    // 1DD, [1-9]D, D. So the longest valid octet is taken.
    int n = 1;
    if (c0 == '2' && c1 == '5' && c2 >= '0' && c2 <= '5') n = 3;
    else if (c0 == '2' && c1 >= '0' && c1 <= '4' && digit(c2)) n = 3;
    else if (c0 == '1' && digit(c1) && digit(c2)) n = 3;
    else if (c0 >= '1' && c0 <= '9' && digit(c1)) n = 2;
    const int p = cur_;
    // "255" moves three bytes. "256" fits no three-digit form, so it takes "25" and leaves "6" to
    // the caller; "09" takes just "0".
    advance(n);
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_IPv6reference() {
  return rule<R_IPv6reference>(E(kBracket), [&] {
    const int p = cur_;
    if (!lit('[', "[")) return fail();
    _parse_IPv6address();
    if (!success) return fail();
    if (!lit(']', "]")) return fail();
    // The stored text includes the brackets, since p was taken before "[".
    return ok(hostValue(QStringLiteral("IPv6"), textFrom(p)));
  });
}

Value GrammarParser::_parse_IPv6address() {
  return rule<R_IPv6address>(E(ex::kIPv6), [&] {
    const int p = cur_;
    auto h16colon = [&] {
      return seq([&] {
        _parse_h16();
        if (!success) return fail();
        if (!lit(':', ":")) return fail();
        return ok({});
      });
    };
    auto colonh16 = [&] {
      return seq([&] {
        if (!lit(':', ":")) return fail();
        return _parse_h16();
      });
    };
    // tail: 0 ls32, 1 h16, 2 nothing
    auto tail = [&](int kind) {
      if (kind == 0) return _parse_ls32();
      if (kind == 1) return _parse_h16();
      return ok({});
    };
    // One alternative: [ h16 *groups( ":" h16 ) ] "::" mid( h16 ":" ) tail, or,
    // with groups < 0, the form without "::": mid( h16 ":" ) tail.
    auto alt = [&](bool hexStart, int groups, int mid, int tailKind) {
      // Each form starts again at the first byte, whatever the previous one consumed.
      seek(p);
      if (groups >= 0) {
        if (hexStart) {
          _parse_h16();
          if (!success) return false;
          for (int i = 0; i < groups; ++i) {
            // In "1::" the first colon is followed by another colon, not a hex digit, so the group
            // is given back and "::" is still there to match.
            opt([&] { return colonh16(); });
          }
        }
        if (!litStr("::", "::", false)) return false;
      }
      for (int i = 0; i < mid; ++i) {
        h16colon();
        if (!success) return false;
      }
      tail(tailKind);
      return success;
    };
    struct Form {
      int groups, mid, tail;
    };
    // Order matters because the first match wins, and the forms run from the longest tail to the
    // shortest. "2001:db8::1" fails until {5, 0, 1}, which takes one extra group, "::" and a
    // single h16. With {6, 0, 2} first, the match would stop right after "::".
    static constexpr Form kHexForms[] = {{-1, 6, 0}, {0, 4, 0}, {1, 3, 0}, {2, 2, 0},
                                         {3, 1, 0},  {4, 0, 0}, {5, 0, 1}, {6, 0, 2}};
    // These begin with "::", so groups is 0 just to ask for it. "::1" fails the forms that need
    // more groups and matches {0, 0, 1}.
    static constexpr Form kColonForms[] = {{0, 5, 0}, {0, 4, 0}, {0, 3, 0}, {0, 2, 0},
                                           {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 2}};
    const bool hex = cc::is(ch_, cc::Hex);
    const bool colon = ch_ == ':';
    if (!hex && !colon && ch_ >= 0) return fail();
    bool matched = false;
    if (hex || ch_ < 0) {
      for (const Form& f : kHexForms)
        if ((matched = alt(true, f.groups, f.mid, f.tail))) break;
    }
    if (!matched && (colon || ch_ < 0)) {
      for (const Form& f : kColonForms)
        if ((matched = alt(false, f.groups, f.mid, f.tail))) break;
    }
    if (!matched) return fail();
    // Must come after the tail: a dotted tail has already stored itself as IPv4, and this replaces
    // it with the whole address.
    return ok(hostValue(QStringLiteral("IPv6"), textFrom(p)));
  });
}

Value GrammarParser::_parse_h16() {
  return rule<R_h16>(E(kH16), [&] {
    const int p = cur_;
    _parse_HEXDIG();
    if (!success) return fail();
    // One digit is already taken, so at most four are used: "12345" gives "1234" and leaves "5".
    for (int i = 0; i < 3 && cc::is(ch_, cc::Hex); ++i) advance();
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_ls32() {
  return rule<R_ls32>(E(ex::kUnnamed), [&] {
    const int p = cur_;
    auto pair = [&] {
      return seq([&] {
        _parse_h16();
        if (!success) return fail();
        if (!lit(':', ":")) return fail();
        _parse_h16();
        if (!success) return fail();
        return ok(spanFrom(p));
      });
    };
    if (cc::is(ch_, cc::Digit)) {
      Value v = pair();
      if (success) return v;
      return _parse_IPv4address();
    }
    if (cc::is(ch_, cc::Hex) || ch_ < 0) return pair();
    return fail();
  });
}

}  // namespace sip::grammar
