#include "sip/transports/sip_message_log.h"

#include "loggers/sip_logger.h"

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
  // Authentication-Info carries the next nonce and the server's proof of the
  // password, which are as good as a challenge answer to whoever reads the log.
  return name.compare(u"Authorization", Qt::CaseInsensitive) == 0 ||
         name.compare(u"Proxy-Authorization", Qt::CaseInsensitive) == 0 ||
         name.compare(u"Authentication-Info", Qt::CaseInsensitive) == 0 ||
         name.compare(u"Proxy-Authentication-Info", Qt::CaseInsensitive) == 0;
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
  sinks().sipMessage(arrow + u' ' + sip_logger::Log::removeLastCrLf(maskCredentials(message)) + QStringLiteral("\r\n-----"));
}


QString maskCredentials(const QString& message) {
  // A parameter name not preceded by a name character, so "nonce" does not
  // match inside "cnonce". Its value is a quoted string (with escapes) or a
  // token, either ending the parameter; anything else (a quote left open, text
  // after the value) is masked to the end of the line rather than guessed at.
  static const char* const pattern =
      R"re((?<![A-Za-z0-9_.!%*+`'~-])(response|nonce|cnonce|nextnonce|rspauth)(\s*=\s*)(?:("(?:[^"\\]|\\.)*"(?=\s*(?:,|$)))|([^\s,;"]+(?=\s*(?:[,;]|$)))|(.*)))re";
  static const QRegularExpression secret(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
  if (!message.contains(QStringLiteral("uthorization"), Qt::CaseInsensitive) &&
      !message.contains(QStringLiteral("uthentication-info"), Qt::CaseInsensitive) &&
      !message.contains(QStringLiteral("a=ice-pwd:")))
    return message;
  // Lines end at CR LF or at a lone LF: a peer's sloppy line ending must not
  // hide a header from the mask.
  QString out;
  out.reserve(message.size());
  bool inAuthorization = false;
  qsizetype start = 0;
  while (start <= message.size()) {
    qsizetype lf = message.indexOf(u'\n', start);
    const qsizetype next = lf < 0 ? message.size() : lf + 1;
    if (lf < 0) lf = message.size();
    const qsizetype end = (lf > start && lf < message.size() && message[lf - 1] == u'\r') ? lf - 1 : lf;
    const QStringView line = QStringView(message).sliced(start, end - start);
    const QStringView ending = QStringView(message).sliced(end, next - end);
    // A folded header goes on in lines that start with white space.
    const bool continues = !line.isEmpty() && (line[0] == u' ' || line[0] == u'\t');
    if (!continues) inAuthorization = isAuthorizationLine(line);
    if (line.startsWith(u"a=ice-pwd:")) {
      // The ICE password of a session description: with it a third party could
      // answer the connectivity checks of the call.
      out += QStringLiteral("a=ice-pwd:***");
    } else if (inAuthorization) {
      qsizetype from = 0;
      auto it = secret.globalMatch(line);
      while (it.hasNext()) {
        const auto m = it.next();
        out += line.mid(from, m.capturedStart() - from);
        out += m.capturedView(1);
        out += m.capturedView(2);
        out += m.capturedStart(3) >= 0 ? QStringLiteral("\"***\"") : QStringLiteral("***");
        from = m.capturedEnd();
      }
      out += line.mid(from);
    } else {
      out += line;
    }
    out += ending;
    if (next == message.size() && ending.isEmpty()) break;
    start = next;
  }
  return out;
}

}  // namespace transport_log
}  // namespace sip
