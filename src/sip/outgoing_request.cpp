/*
 * Builds a SIP request and prints it as wire text. Headers live in two places: headers_, an
 * ordered map of values set by name, and extraHeaders, the caller's raw lines. setHeader() keeps a
 * name from appearing in both, and the getters look in the map first and then in the lines. The
 * constructor fills in the basic headers, while toString() adds Allow, Supported, User-Agent and
 * Content-Length each time it runs. The user agent is held by pointer, so it must outlive the
 * request.
 */
#include "sip/outgoing_request.h"

#include "utils/platform_name.h"
#include "sip/exceptions.h"
#include "sip/user_agent_view.h"
#include "sip/utils.h"

#include <QRegularExpression>

#include <cmath>

namespace sip {
namespace {

const URI& requireUri(const std::optional<URI>& ruri) {
  if (!ruri) throw TypeError(QStringLiteral("OutgoingRequest: ctor parameters invalid!"));
  return *ruri;
}

// Without a to_uri the request URI doubles as the To address, and without a to_tag the header
// carries no tag.
NameAddrHeader makeTo(const URI& ruri, const OutgoingRequestParams& p) {
  ParamMap params;
  if (p.to_tag) params.set(QStringLiteral("tag"), *p.to_tag);
  return NameAddrHeader(p.to_uri ? *p.to_uri : ruri, p.to_display_name, params);
}

NameAddrHeader makeFrom(const UserAgentView& ua, const OutgoingRequestParams& p) {
  ParamMap params;
  // From always gets a tag: the caller's when given, otherwise a fresh one.
  params.set(QStringLiteral("tag"), p.from_tag ? *p.from_tag : utils::newTag());
  return NameAddrHeader(p.from_uri ? p.from_uri : ua.configuration().uri, std::nullopt, params);
}

// Whether an extra header line defines the named header.
bool defines(const QString& line, const QString& name) {
  // The name is escaped so that it matches literally, and the colon is required so that "To" does
  // not match a line such as "Topic: x".
  const QRegularExpression re(QStringLiteral("^\\s*") + QRegularExpression::escape(name) + QStringLiteral("\\s*:"),
                              QRegularExpression::CaseInsensitiveOption);
  return re.match(line).hasMatch();
}

// Cuts at the first colon only, so "X-Ref: a:b" gives "a:b". Callers check defines() first, which
// guarantees a colon.
QString lineValue(const QString& line) { return line.mid(line.indexOf(QLatin1Char(':')) + 1).trimmed(); }

// Tags depend on the method and the agent's present state. An INVITE with session timers and a
// GRUU gives "timer,gruu,ice,replaces,outbound", while a method without its own case gives just
// "outbound".
QString supportedFor(SipMethod method, const UserAgentView& ua) {
  QStringList tags;
  const bool timers = ua.configuration().session_timers;
  switch (method) {
    case SipMethod::REGISTER:
      tags << QStringLiteral("path") << QStringLiteral("gruu");
      break;
    case SipMethod::INVITE:
      if (timers) tags << QStringLiteral("timer");
      if (ua.contact().pub_gruu || ua.contact().temp_gruu) tags << QStringLiteral("gruu");
      tags << QStringLiteral("ice") << QStringLiteral("replaces");
      break;
    case SipMethod::UPDATE:
      if (timers) tags << QStringLiteral("timer");
      tags << QStringLiteral("ice");
      break;
    default:
      break;
  }
  tags << QStringLiteral("outbound");
  return tags.join(QLatin1Char(','));
}

}  // namespace

// makeTo() reads the ruri member, so the class must declare ruri before to: members are
// initialised in declaration order, whatever order is written here.
OutgoingRequest::OutgoingRequest(SipMethod m, const std::optional<URI>& r, const UserAgentView& ua,
                                 const OutgoingRequestParams& params, const QStringList& extra,
                                 const std::optional<QString>& b)
    : method(m),
      ruri(requireUri(r)),
      body(b),
      extraHeaders(extra),
      to(makeTo(ruri, params)),
      from(makeFrom(ua, params)),
      ua_(&ua) {
  // Checked before any setHeader() call, so an unsafe line throws even if a later call would have
  // removed it.
  for (const auto& line : extraHeaders) utils::requireSafeHeaderText(line);
  if (params.route_set) setHeader(QStringLiteral("route"), *params.route_set);
  // The client transaction puts the real Via here, keeping its place.
  setHeader(QStringLiteral("via"), QString());
  setHeader(QStringLiteral("max-forwards"), QStringLiteral("69"));
  setHeader(QStringLiteral("to"), to.toString());
  setHeader(QStringLiteral("from"), from.toString());
  if (params.call_id) {
    call_id = *params.call_id;
  } else {
    const QString prefix = ua.configuration().call_id_prefix.value_or(QString());
    call_id = prefix + utils::newTokenWithoutTwc(15, prefix);
  }
  setHeader(QStringLiteral("call-id"), call_id);
  // The fraction is scaled and rounded down, so 0.5 gives a starting number of 5000.
  cseq = params.cseq ? *params.cseq : static_cast<qint64>(std::floor(math::randomDouble() * 10000));
  setHeader(QStringLiteral("cseq"), QString::number(cseq) + QLatin1Char(' ') + SipMethodHelper::getName(method));
}

// Values are all checked before anything changes, so a refused value leaves the request as it was.
// Setting a name again replaces its values but keeps its original position in the output.
void OutgoingRequest::setHeader(const QString& name, const QStringList& values) {
  for (const auto& v : values) utils::requireSafeHeaderText(v);
  // Drops the caller's own line for this header, which toString() would otherwise print as a
  // second copy.
  extraHeaders.removeIf([&](const QString& line) { return defines(line, name); });
  headers_.set(utils::headerize(name), values);
}

// A header set to an empty list returns nothing here without trying the extra lines, although
// hasHeader() reports it as present.
std::optional<QString> OutgoingRequest::getHeader(const QString& name) const {
  if (const auto* values = headers_.find(utils::headerize(name)))
    return values->isEmpty() ? std::nullopt : std::optional<QString>(values->first());
  for (const auto& line : extraHeaders)
    if (defines(line, name)) return lineValue(line);
  return std::nullopt;
}

QStringList OutgoingRequest::getHeaders(const QString& name) const {
  if (const auto* values = headers_.find(utils::headerize(name))) return *values;
  QStringList out;
  for (const auto& line : extraHeaders)
    if (defines(line, name)) out << lineValue(line);
  return out;
}

bool OutgoingRequest::hasHeader(const QString& name) const {
  if (headers_.contains(utils::headerize(name))) return true;
  for (const auto& line : extraHeaders)
    if (defines(line, name)) return true;
  return false;
}

QString OutgoingRequest::toString() const {
  const QString crlf = QStringLiteral("\r\n");
  QString msg = SipMethodHelper::getName(method) + QLatin1Char(' ') + ruri.toString() + QStringLiteral(" SIP/2.0") + crlf;
  // One line is written per value, so a header with an empty list prints nothing.
  for (const auto& [name, values] : headers_)
    for (const auto& value : values) msg += name + QStringLiteral(": ") + value + crlf;
  for (const auto& line : extraHeaders) msg += line.trimmed() + crlf;
  msg += QStringLiteral("Allow: INVITE,ACK,CANCEL,BYE,UPDATE,MESSAGE,OPTIONS,REFER,INFO,NOTIFY") + crlf;
  msg += QStringLiteral("Supported: ") + supportedFor(method, *ua_) + crlf;
  msg += QStringLiteral("User-Agent: ") + ua_->configuration().user_agent + QLatin1Char(' ') + ::utils::platformName() + crlf;
  if (body) {
    // The length counts UTF-8 bytes, not characters: "é" is one QChar but two bytes. The returned
    // text must therefore be sent as UTF-8 for the length to hold.
    msg += QStringLiteral("Content-Length: ") + QString::number(body->toUtf8().size()) + crlf + crlf + *body;
  } else {
    msg += QStringLiteral("Content-Length: 0") + crlf + crlf;
  }
  return msg;
}

InitialOutgoingInviteRequest::InitialOutgoingInviteRequest(const std::optional<URI>& ruri, const UserAgentView& ua,
                                                           const OutgoingRequestParams& params,
                                                           const QStringList& extraHeaders)
    : OutgoingRequest(SipMethod::INVITE, ruri, ua, params, extraHeaders) {}

void InitialOutgoingInviteRequest::cancel(const std::optional<QString>& reason) {
  // Cancelling goes through the transaction, so one must be attached before this is called.
  if (!transaction) throw TypeError(QStringLiteral("InitialOutgoingInviteRequest: no transaction to cancel"));
  transaction->cancel(reason);
}

}  // namespace sip
