#include "features/calls/live_feed/domain/call_duration_format.h"

namespace live_feed {

QString callDurationFormat(qint64 seconds) {
  // A clock running behind the server's gives a negative span: it reads as zero.
  qint64 s = seconds < 0 ? 0 : seconds % 86400;
  const qint64 hours = s / 3600;
  const qint64 minutes = (s % 3600) / 60;
  s %= 60;
  QString out;
  if (hours > 0) out += QStringLiteral("%1h ").arg(hours, 2, 10, QLatin1Char('0'));
  out += QStringLiteral("%1m %2s").arg(minutes).arg(s, 2, 10, QLatin1Char('0'));
  return out;
}

}  // namespace live_feed
