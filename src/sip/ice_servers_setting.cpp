/*
 * Turns a comma-separated setting into a JSON list of STUN servers, dropping bad entries one at a
 * time instead of rejecting the whole list. stunUri() checks and normalises a single entry, and
 * parseIceServers() collects the results and the reasons for refusals. iceServersSetting() feeds
 * it the environment variable and logs those reasons.
 */
#include "sip/ice_servers_setting.h"

#include "loggers/app_logger.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace sip {

namespace {

constexpr int kDefaultStunPort = 3478;  // RFC 7064 3.1

// "stun:" host [":" port] (RFC 7064 3.1), the scheme in any case; the URI as the
// engine takes it, or empty with the reason.
QString stunUri(const QString& entry, QString* why) {
  // Group 1 is the host, brackets included for IPv6, and group 2 the port digits; an unbracketed
  // host must begin and end with a letter or digit.
  static const QRegularExpression form(
      QStringLiteral("^stun:(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?)(?::([0-9]{1,5}))?$"),
      QRegularExpression::CaseInsensitiveOption);
  const auto m = form.match(entry);
  if (!m.hasMatch()) {
    const QString scheme = entry.section(QLatin1Char(':'), 0, 0).toLower();
    if (!entry.contains(QLatin1Char(':')))
      *why = QStringLiteral("is no URI");
    else if (scheme == QLatin1String("stun"))
      *why = QStringLiteral("is no host, or a host with a port, after \"stun:\"");
    else
      *why = QStringLiteral("is no STUN server (\"stun:host\" or \"stun:host:port\"; TURN relays are not used)");
    return {};
  }
  QString host = m.captured(1);
  if (host.startsWith(QLatin1Char('['))) {
    // The pattern admits any run of hex digits, colons and dots in brackets, so QHostAddress
    // decides whether it is an address.
    QHostAddress a;
    if (!a.setAddress(host.mid(1, host.size() - 2)) || a.protocol() != QAbstractSocket::IPv6Protocol) {
      *why = QStringLiteral("has no IPv6 address between its brackets");
      return {};
    }
  }
  int port = kDefaultStunPort;
  if (m.hasCaptured(2)) {
    port = m.captured(2).toInt();
    // Five digits reach at most 99999, so toInt() cannot overflow, but the range still needs
    // checking.
    if (port < 1 || port > 65535) {
      *why = QStringLiteral("has a port outside 1 to 65535");
      return {};
    }
  }
  // The port is always written out: "STUN:Example.org" becomes "stun:example.org:3478".
  return QStringLiteral("stun:") + host.toLower() + QLatin1Char(':') + QString::number(port);
}

}  // namespace

Json parseIceServers(const QString& list, QStringList* problems) {
  Json servers = Json::array();
  const QStringList entries = list.split(QLatin1Char(','));
  for (int i = 0; i < entries.size(); ++i) {
    const QString entry = entries[i].trimmed();
    if (entry.isEmpty()) continue;
    QString why;
    const QString uri = stunUri(entry, &why);
    if (uri.isEmpty()) {
      // Positions start at 1 and count blank entries, so the "x" in "stun:a,,x" is reported as
      // entry 3.
      if (problems) *problems << QStringLiteral("KQ_ICE_SERVERS: entry %1 %2; skipped").arg(i + 1).arg(why);
      continue;
    }
    servers.push_back(Json{{"url", uri.toStdString()}});
  }
  return servers;
}

std::optional<Json> iceServersSetting() {
  // A variable that is set but empty goes on to yield an empty array, not nullopt.
  if (!qEnvironmentVariableIsSet("KQ_ICE_SERVERS")) return std::nullopt;
  QStringList problems;
  Json servers = parseIceServers(qEnvironmentVariable("KQ_ICE_SERVERS"), &problems);
  for (const QString& p : problems) app_logger::Log::e(QStringLiteral("CallManager: ") + p);
  return servers;
}

}  // namespace sip
