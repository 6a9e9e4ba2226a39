#pragma once
// A SIPp message log (-trace_msg -message_file) read back: each SIP message with whether
// SIPp sent or received it and its first line, to tell who ended a dialog.

#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace kqtest {

struct SippLogged {
  bool sent;
  QString firstLine;
};

inline std::vector<SippLogged> sippLoggedMessages(const QString& path) {
  std::vector<SippLogged> out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return out;
  const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
  for (int i = 0; i < lines.size(); ++i) {
    const bool sent = lines[i].contains(QStringLiteral("message sent"));
    if (!sent && !lines[i].contains(QStringLiteral("message received"))) continue;
    int j = i + 1;
    while (j < lines.size() && lines[j].trimmed().isEmpty()) ++j;
    if (j < lines.size()) out.push_back({sent, lines[j].trimmed()});
  }
  return out;
}

// The index of the first message from `from` on that SIPp sent (or received) and that
// starts with `start`; -1 when there is none.
inline int findSippMessage(const std::vector<SippLogged>& all, bool sent, const QString& start, int from = 0) {
  for (int i = std::max(from, 0); i < static_cast<int>(all.size()); ++i)
    if (all[i].sent == sent && all[i].firstLine.startsWith(start)) return i;
  return -1;
}

// SIPp sent a BYE and received the 200 that answers it (true), or received one and
// answered it (false).
inline bool sippByeExchanged(const QString& path, bool sippSentIt) {
  const auto all = sippLoggedMessages(path);
  const int bye = findSippMessage(all, sippSentIt, QStringLiteral("BYE sip:"));
  return bye >= 0 && findSippMessage(all, !sippSentIt, QStringLiteral("SIP/2.0 200"), bye + 1) >= 0;
}

}  // namespace kqtest
