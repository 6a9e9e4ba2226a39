#include "sip/transports/sip_message_log.h"

#include <QRegularExpression>
#include <QStringList>

namespace sip {
namespace {

TransportLogSinks& sinks() {
  static TransportLogSinks s;
  return s;
}

bool isAuthorizationLine(QStringView line) {
  const auto colon = line.indexOf(u':');
  if (colon < 0) return false;
  const auto name = line.left(colon).trimmed();
  return name.compare(u"Authorization", Qt::CaseInsensitive) == 0 ||
         name.compare(u"Proxy-Authorization", Qt::CaseInsensitive) == 0;
}

}  // namespace

void setTransportLogSinks(TransportLogSinks s) { sinks() = std::move(s); }

ScopedTransportLogSinks::ScopedTransportLogSinks(TransportLogSinks s) : previous_(sinks()) {
  sinks() = std::move(s);
}

ScopedTransportLogSinks::~ScopedTransportLogSinks() { sinks() = std::move(previous_); }

namespace transport_log {

void trace(const QString& line) {
  if (sinks().appTrace) sinks().appTrace(line);
}

void error(const QString& line) {
  if (sinks().appError) sinks().appError(line);
}

void sipMessage(const QString& arrow, const QString& message) {
  if (!sinks().sipMessage) return;
  sinks().sipMessage(arrow + u' ' + removeLastCrLf(maskCredentials(message)) + QStringLiteral("\r\n-----"));
}

QString removeLastCrLf(const QString& text) {
  const auto at = text.lastIndexOf(QStringLiteral("\r\n"));
  if (at < 0) return text;
  QString out = text;
  out.remove(at, 2);
  return out;
}

QString maskCredentials(const QString& message) {
  // A parameter name not preceded by a name character, so "nonce" does not
  // match inside "cnonce"; the value is a quoted string (with escapes) or a token.
  static const char* const pattern =
      R"re((?<![A-Za-z0-9_.!%*+`'~-])(response|nonce|cnonce)(\s*=\s*)(?:"((?:[^"\\]|\\.)*)"|([^\s,;"]+)))re";
  static const QRegularExpression secret(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
  if (!message.contains(QStringLiteral("uthorization"), Qt::CaseInsensitive)) return message;
  QStringList lines = message.split(QStringLiteral("\r\n"));
  bool inAuthorization = false;
  for (auto& line : lines) {
    // A folded header goes on in lines that start with white space.
    const bool continues = !line.isEmpty() && (line[0] == u' ' || line[0] == u'\t');
    if (!continues) inAuthorization = isAuthorizationLine(line);
    if (!inAuthorization) continue;
    QString masked;
    qsizetype from = 0;
    auto it = secret.globalMatch(line);
    while (it.hasNext()) {
      const auto m = it.next();
      masked += QStringView(line).mid(from, m.capturedStart() - from);
      masked += m.captured(1) + m.captured(2);
      masked += m.capturedStart(3) >= 0 ? QStringLiteral("\"***\"") : QStringLiteral("***");
      from = m.capturedEnd();
    }
    masked += QStringView(line).mid(from);
    line = masked;
  }
  return lines.join(QStringLiteral("\r\n"));
}

}  // namespace transport_log
}  // namespace sip
