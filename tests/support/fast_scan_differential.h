/*
 * Runs one value through the fast scanners in turn and, where one accepts, parses the whole value
 * again under the matching grammar rule. Scanners that hand back fields have those compared, while
 * those that give a bare verdict are held only to the grammar not failing. Mismatches gather in
 * one list, so a single value can yield several messages.
 */
#pragma once
// Compares each fast scanner with the grammar on one value: a scanner that
// accepts must give exactly what the grammar gives; one that declines owes
// nothing. Shared by the differential test and the differential fuzz target.

#include "sip/fast_scan.h"
#include "sip/grammar/grammar.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace kqtest {

// The value is copied by its length, as a view need not end in a NUL and may contain one.
inline std::string describeDisagreement(const char* what, QByteArrayView value) {
  return std::string(what) + " disagrees on \"" + std::string(value.data(), static_cast<std::size_t>(value.size())) +
         "\"";
}

// Empty when every scanner agrees with the grammar on the value.
inline std::vector<std::string> fastScanDisagreements(QByteArrayView value) {
  using sip::grammar::Grammar;
  using Kind = sip::grammar::Value::Kind;
  std::vector<std::string> out;
  auto whole = [&](const char16_t* rule) { return Grammar::parseWholeUtf8(value, QStringView(rule)); };

  // One scanner serves both headers, so what it accepts must match under both rules; a value wrong
  // under both is reported twice.
  for (const char16_t* rule : {u"From", u"To"}) {
    if (const auto fast = sip::fast::fromTo(value)) {
      const auto g = whole(rule);
      if (g.kind() != Kind::NameAddr || !(g.nameAddr() == *fast)) out.push_back(describeDisagreement("fromTo", value));
    }
  }
  {
    std::optional<QString> branch;
    if (sip::fast::via(value, branch)) {
      const auto g = whole(u"Via");
      // A missing branch and an empty one count as different here, since an empty optional never
      // equals a held string.
      if (g.kind() != Kind::Record || g.record()->branch != branch) out.push_back(describeDisagreement("via", value));
    }
  }
  for (const bool contact : {true, false}) {
    std::vector<QByteArrayView> entries;
    if (!sip::fast::addressList(value, contact, entries)) continue;
    const char16_t* rule = contact ? u"Contact" : u"Record_Route";
    const auto g = whole(rule);
    // The loop below uses the scanner's indices on the grammar's list, so unequal counts must stop
    // here or it could read past the end.
    if (g.kind() != Kind::MultiHeader || g.multiHeader().size() != entries.size()) {
      out.push_back(describeDisagreement("addressList", value));
      continue;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& e = g.multiHeader()[i];
      // Parsing the slice alone checks where the scanner cut: it must form a one-entry header
      // whose parsed result equals that entry's result within the whole value. Two entries
      // therefore cost three grammar parses.
      const auto one = Grammar::parseWholeUtf8(entries[i], QStringView(rule));
      const bool same = e.raw == QString::fromUtf8(entries[i].data(), entries[i].size()) && e.parsed &&
                        one.kind() == Kind::MultiHeader && one.multiHeader().size() == 1 &&
                        one.multiHeader()[0].parsed == e.parsed;
      if (!same) out.push_back(describeDisagreement("addressList entry", value));
    }
  }
  {
    qint64 n = 0;
    QByteArrayView method;
    if (sip::fast::cseq(value, n, method)) {
      const auto g = whole(u"CSeq");
      if (g.kind() != Kind::Record || g.record()->cseq != n ||
          g.record()->method_text != QString::fromLatin1(method.data(), method.size()))
        out.push_back(describeDisagreement("cseq", value));
    }
  }
  // The scanner stands first in the condition, so the grammar runs only after an acceptance.
  if (sip::fast::callId(value) && whole(u"Call_ID").isFailure()) out.push_back(describeDisagreement("callId", value));
  if (sip::fast::challenge(value) && whole(u"WWW_Authenticate").isFailure())
    out.push_back(describeDisagreement("challenge", value));
  if (sip::fast::mediaType(value) && whole(u"Content_Type").isFailure())
    out.push_back(describeDisagreement("mediaType", value));
  {
    sip::fast::StartLine line;
    if (sip::fast::startLine(value, line)) {
      const auto g = whole(u"Request_Response");
      bool same = g.kind() == Kind::Record;
      // A result that is no record skips both branches and stays a mismatch. A request must also
      // have no status code in the grammar's record, so a response mistaken for a request is
      // caught.
      if (same && line.request) {
        same = !g.record()->status_code && g.record()->method_text == QString::fromLatin1(line.method.data(), line.method.size()) &&
               g.record()->uri == line.uri;
      } else if (same) {
        same = g.record()->status_code == line.status &&
               g.record()->reason_phrase == QString::fromLatin1(line.reason.data(), line.reason.size());
      }
      if (!same) out.push_back(describeDisagreement("startLine", value));
    }
  }
  {
    if (const auto u = sip::fast::sipUri(value)) {
      const auto g = whole(u"SIP_URI");
      if (g.kind() != Kind::Uri || !(g.uri() == *u)) out.push_back(describeDisagreement("sipUri", value));
    }
  }
  return out;
}

}  // namespace kqtest
