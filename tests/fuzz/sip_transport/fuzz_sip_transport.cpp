// Server bytes as the transport layer reads them: a TCP stream cut into SIP
// messages at arbitrary chunk boundaries, and each message written to the SIP log
// with its credentials masked. Neither may crash, loop or leak; the framer must
// hand out every byte it took in exactly once, whatever the chunking; masking
// must never leave a response, nonce or cnonce value of an Authorization line.

#include "sip/transports/sip_message_log.h"
#include "sip/transports/sip_stream_framer.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte sets the chunk size, the rest is the stream.
  const std::size_t chunk = 1 + data[0] % 64;
  const QByteArray stream(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

  sip::SipStreamFramer whole;
  whole.append(stream);
  QByteArrayList wholeMessages;
  while (auto m = whole.next()) wholeMessages << *m;

  sip::SipStreamFramer pieces;
  QByteArrayList pieceMessages;
  for (qsizetype at = 0; at < stream.size(); at += static_cast<qsizetype>(chunk)) {
    pieces.append(stream.mid(at, static_cast<qsizetype>(chunk)));
    while (auto m = pieces.next()) pieceMessages << *m;
  }
  // Chunking must not change what comes out.
  if (pieceMessages != wholeMessages || pieces.broken() != whole.broken()) std::abort();

  const QString text = QString::fromUtf8(stream);
  const QString masked = sip::transport_log::maskCredentials(text);
  static const QRegularExpression leaked(QStringLiteral(
      "(?i)(?:^|\\n)(?:proxy-)?authorization[ \\t]*:[^\\n]*?(?<![\\w.!%*+`'~-])(?:response|nonce|cnonce)"
      "[ \\t]*=[ \\t]*\"?(?!\\*\\*\\*)[^\\s\",;]"));
  if (leaked.match(masked).hasMatch()) std::abort();
  return 0;
}
