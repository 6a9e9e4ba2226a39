#pragma once
// Scanners for the header values every received message carries, over the
// common subset of their grammar: plain tokens, no escapes, no comments, no
// folding. A scanner either reads the whole value, with the very result the
// grammar gives for it, or declines; the parser then hands the value to the
// grammar. Declining is always safe, accepting text the grammar refuses never
// is: the differential test and fuzz target hold the two together.

#include "sip/name_addr_header.h"
#include "sip/uri.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace sip::fast {

// SIP-URI or SIPS-URI with parameters, no headers.
std::optional<URI> sipUri(QByteArrayView v);

// A From or To value: ["quoted display"] <SIP-URI> *(;param), the tag last as
// the grammar files it.
std::optional<NameAddrHeader> fromTo(QByteArrayView v, std::optional<QString>* tagOut = nullptr);

// A Contact or Record-Route value: one or more comma-separated name-addr entries
// with parameters; gives each entry's text. Contact "*" and bare URIs decline.
bool addressList(QByteArrayView v, bool contact, std::vector<QByteArrayView>& entries);

// The top Via value (a single via-parm): true and the branch parameter when it
// is in the subset.
bool via(QByteArrayView v, std::optional<QString>& branch);

// CSeq: 1*10DIGIT LWS Method.
bool cseq(QByteArrayView v, qint64& number, QByteArrayView& method);

// Call-ID: word ["@" word].
bool callId(QByteArrayView v);

// WWW-Authenticate / Proxy-Authenticate: token 1*SP auth-param *("," *SP
// auth-param), each token "=" (token / quoted). Only checks: the value is
// parsed on first read.
bool challenge(QByteArrayView v);

// Content-Type: type "/" subtype *(";" token "=" token).
bool mediaType(QByteArrayView v);

// Request-Line "Method SP SIP-URI SP SIP/2.0" or Status-Line "SIP/2.0 SP
// 3DIGIT SP reason" (printable ASCII reason).
struct StartLine {
  bool request = false;
  QByteArrayView method;
  std::optional<URI> uri;
  int status = 0;
  QByteArrayView reason;
};
bool startLine(QByteArrayView v, StartLine& out);

}  // namespace sip::fast
