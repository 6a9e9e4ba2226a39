#pragma once
// A SIP request to send: the mandatory headers filled from the parameters and
// the user agent's settings, headers its caller adds, and the exact wire text.

#include "core/json.h"
#include "sip/constants.h"
#include "sip/name_addr_header.h"
#include "sip/ordered_map.h"
#include "sip/uri.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sip {

class UserAgentView;

struct OutgoingRequestParams {
  // Route values; written as Route headers ahead of Via.
  std::optional<QStringList> route_set;
  std::optional<URI> to_uri;  // default: the request URI
  std::optional<QString> to_display_name;
  std::optional<QString> to_tag;
  std::optional<URI> from_uri;  // default: the configured uri
  std::optional<QString> from_display_name;  // accepted, not written
  std::optional<QString> from_tag;  // default: a fresh tag
  std::optional<QString> call_id;  // default: the Call-ID prefix and 15 random characters
  std::optional<qint64> cseq;  // default: 0 to 9999 at random
};

class OutgoingRequest {
 public:
  // Throws TypeError "OutgoingRequest: ctor parameters invalid!" without a
  // request URI, and for header lines holding CR, LF or NUL.
  OutgoingRequest(SipMethod method, const std::optional<URI>& ruri, const UserAgentView& ua,
                  const OutgoingRequestParams& params = {}, const QStringList& extraHeaders = {},
                  const std::optional<QString>& body = std::nullopt);
  virtual ~OutgoingRequest() = default;

  const UserAgentView& ua() const { return *ua_; }
  SipMethod method;
  URI ruri;
  std::optional<QString> body;
  QStringList extraHeaders;
  NameAddrHeader to;
  NameAddrHeader from;
  QString call_id;
  qint64 cseq = 0;

  // Replaces the header (removing any extra header line that defines it).
  void setHeader(const QString& name, const QStringList& values);
  void setHeader(const QString& name, const QString& value) { setHeader(name, QStringList{value}); }
  std::optional<QString> getHeader(const QString& name) const;
  QStringList getHeaders(const QString& name) const;
  bool hasHeader(const QString& name) const;
  const HeaderMap& headers() const { return headers_; }

  // A copy: same tags, Call-ID and CSeq.
  OutgoingRequest clone() const { return *this; }
  QString toString() const;

  // The body read as a session description, once; an absent body reads as empty text.
  const Json& parseSDP(bool force = false);

 private:
  HeaderMap headers_;
  std::optional<Json> sdp_;
  const UserAgentView* ua_;
};

// The INVITE client transaction as the first INVITE of a call sees it.
class CancellableTransaction {
 public:
  virtual ~CancellableTransaction() = default;
  virtual void cancel(const std::optional<QString>& reason) = 0;
};

// The first INVITE of a call, cancellable through the transaction sending it.
class InitialOutgoingInviteRequest : public OutgoingRequest {
 public:
  InitialOutgoingInviteRequest(const std::optional<URI>& ruri, const UserAgentView& ua,
                               const OutgoingRequestParams& params = {}, const QStringList& extraHeaders = {});

  // Set by the transaction when it takes the request; not owned.
  CancellableTransaction* transaction = nullptr;

  // Throws TypeError before a transaction has taken the request.
  void cancel(const std::optional<QString>& reason);
  InitialOutgoingInviteRequest clone() const { return *this; }
};

}  // namespace sip
