/*
 * Reads and rewrites SDP as a list of lines rather than a parsed model, so lines it does not know
 * pass through unchanged. The functions that take a description split it, find the m-line blocks
 * as index ranges and, after a rewrite, join the lines with the ending they found. Direction, DTLS
 * role and ICE credentials are looked for in the first audio block, then in the session part above
 * the first m-line. Block ranges go stale once a line is inserted, so the functions that insert
 * work from the last block back.
 */
#include "platform/webrtc/sdp_text.h"

#include <QHostAddress>
#include <QStringList>

namespace webrtc::sdp {
namespace {

struct Lines {
  QStringList lines;
  QString eol;
};

// A single CRLF makes CRLF the separator for the whole text. The empty piece after the final line
// ending is dropped because join() adds one back; a text without a final line ending gains one.
Lines split(const QString& sdp) {
  Lines l;
  l.eol = sdp.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
  l.lines = sdp.split(l.eol);
  if (!l.lines.isEmpty() && l.lines.last().isEmpty()) l.lines.removeLast();
  return l;
}

QString join(const Lines& l) { return l.lines.join(l.eol) + l.eol; }

// [begin, end) of each m-line block, by line index.
struct Block {
  int begin;
  int end;
  QString media;
  bool portZero;
};

// A block's end is first set to the line count and corrected when the next m-line turns up. With
// 12 lines and m-lines at 4 and 9, the blocks are [4, 9) and [9, 12).
QList<Block> blocks(const QStringList& lines) {
  QList<Block> out;
  for (int i = 0; i < lines.size(); ++i) {
    if (!lines[i].startsWith(QLatin1String("m="))) continue;
    if (!out.isEmpty()) out.last().end = i;
    const QStringList parts = lines[i].mid(2).split(QLatin1Char(' '));
    out.push_back({i, int(lines.size()), parts.value(0), parts.value(1) == QLatin1String("0")});
  }
  return out;
}

// Without an m-line the whole text counts as the session part.
int sessionEnd(const QStringList& lines) {
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].startsWith(QLatin1String("m="))) return i;
  return int(lines.size());
}

// Tries each attribute as a direction, and the first that is one wins.
std::optional<Direction> directionIn(const QStringList& lines, int begin, int end) {
  for (int i = begin; i < end; ++i)
    if (lines[i].startsWith(QLatin1String("a="))) {
      if (auto d = directionFromText(lines[i].mid(2).trimmed())) return d;
    }
  return std::nullopt;
}

// The colon belongs to the prefix, so "mid" cannot match a longer attribute name that merely
// begins with it.
std::optional<QString> attribute(const QStringList& lines, int begin, int end, QLatin1String name) {
  const QString prefix = QLatin1String("a=") + name + QLatin1Char(':');
  for (int i = begin; i < end; ++i)
    if (lines[i].startsWith(prefix)) return lines[i].mid(prefix.size()).trimmed();
  return std::nullopt;
}

}  // namespace

Direction audioDirection(const QString& text) {
  const Lines l = split(text);
  for (const Block& b : blocks(l.lines))
    if (b.media == QLatin1String("audio")) {
      if (auto d = directionIn(l.lines, b.begin, b.end)) return *d;
      // Only the first audio block is asked; leaving the loop leads to the session-level lookup
      // below.
      break;
    }
  return directionIn(l.lines, 0, sessionEnd(l.lines)).value_or(Direction::SendRecv);
}

QString withAudioDirection(const QString& text, Direction direction) {
  Lines l = split(text);
  const QString wanted = QLatin1String("a=") + toText(direction);
  const QList<Block> bs = blocks(l.lines);
  // Walk backwards so that inserted lines do not shift blocks still to visit.
  for (auto it = bs.rbegin(); it != bs.rend(); ++it) {
    if (it->media != QLatin1String("audio") || it->portZero) continue;
    bool found = false;
    for (int i = it->begin; i < it->end; ++i)
      if (l.lines[i].startsWith(QLatin1String("a=")) && directionFromText(l.lines[i].mid(2).trimmed())) {
        // Keeps going after a hit, so a block with several direction lines cannot end up
        // contradicting itself.
        l.lines[i] = wanted;
        found = true;
      }
    // A session-level direction stays as it is; the line added here takes precedence over it for
    // this m-line.
    if (!found) l.lines.insert(it->end, wanted);
  }
  return join(l);
}

std::optional<int> opusPayloadType(const QString& text) {
  const Lines l = split(text);
  for (const Block& b : blocks(l.lines)) {
    if (b.media != QLatin1String("audio")) continue;
    for (int i = b.begin; i < b.end; ++i) {
      const QString& line = l.lines[i];
      if (!line.startsWith(QLatin1String("a=rtpmap:"))) continue;
      // "a=rtpmap:111 opus/48000/2" leaves "111" and "opus/48000/2" after the nine-character
      // prefix, giving 111. The slash in the test below keeps out longer codec names that start
      // with "opus".
      const QStringList parts = line.mid(9).split(QLatin1Char(' '));
      if (parts.size() == 2 && parts[1].startsWith(QLatin1String("opus/"), Qt::CaseInsensitive)) {
        bool ok = false;
        const int pt = parts[0].toInt(&ok);
        if (ok) return pt;
      }
    }
    break;
  }
  return std::nullopt;
}

std::optional<QString> firstAudioCodec(const QString& text) {
  const Lines l = split(text);
  for (const Block& b : blocks(l.lines)) {
    // A rejected m-line is passed over here and the search goes on to the next audio one.
    if (b.media != QLatin1String("audio") || b.portZero) continue;
    // m=audio <port> <proto> <fmt> ...
    const QString first = l.lines[b.begin].mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts).value(3);
    bool ok = false;
    const int pt = first.toInt(&ok);
    if (!ok) return std::nullopt;
    // The trailing space matters: without it, payload type 11 would also match the rtpmap of 111.
    const QString prefix = QStringLiteral("a=rtpmap:%1 ").arg(pt);
    for (int i = b.begin; i < b.end; ++i)
      if (l.lines[i].startsWith(prefix)) {
        const QString name = l.lines[i].mid(prefix.size()).section(QLatin1Char('/'), 0, 0).trimmed();
        if (!name.isEmpty()) return name;
      }
    // Reached only when no rtpmap named the type, so an explicit mapping wins over the static
    // assignment.
    if (pt == 0) return QStringLiteral("PCMU");
    if (pt == 8) return QStringLiteral("PCMA");
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<IceCredentials> iceCredentials(const QString& text) {
  const Lines l = split(text);
  const int sEnd = sessionEnd(l.lines);
  auto sUfrag = attribute(l.lines, 0, sEnd, QLatin1String("ice-ufrag"));
  auto sPwd = attribute(l.lines, 0, sEnd, QLatin1String("ice-pwd"));
  for (const Block& b : blocks(l.lines)) {
    if (b.media != QLatin1String("audio")) continue;
    auto ufrag = attribute(l.lines, b.begin, b.end, QLatin1String("ice-ufrag"));
    auto pwd = attribute(l.lines, b.begin, b.end, QLatin1String("ice-pwd"));
    // Each value replaces the session's on its own, so an m-line giving only one of them still
    // inherits the other.
    if (ufrag) sUfrag = ufrag;
    if (pwd) sPwd = pwd;
    break;
  }
  if (!sUfrag || !sPwd) return std::nullopt;
  return IceCredentials{*sUfrag, *sPwd};
}

std::optional<QString> dtlsSetup(const QString& text) {
  const Lines l = split(text);
  for (const Block& b : blocks(l.lines))
    if (b.media == QLatin1String("audio")) {
      if (auto role = attribute(l.lines, b.begin, b.end, QLatin1String("setup"))) return role;
      break;
    }
  return attribute(l.lines, 0, sessionEnd(l.lines), QLatin1String("setup"));
}

QString withDtlsSetup(const QString& text, const QString& role) {
  Lines l = split(text);
  for (const Block& b : blocks(l.lines)) {
    if (b.media != QLatin1String("audio") || b.portZero) continue;
    // Lines are replaced, never added, so the block indexes stay valid while walking forwards. A
    // block without a=setup stays without one.
    for (int i = b.begin; i < b.end; ++i)
      if (l.lines[i].startsWith(QLatin1String("a=setup:"))) l.lines[i] = QLatin1String("a=setup:") + role;
  }
  return join(l);
}

QString midOf(const QString& text, int mLineIndex) {
  const Lines l = split(text);
  const QList<Block> bs = blocks(l.lines);
  // The index counts m-lines of every media kind, not just audio.
  if (mLineIndex < 0 || mLineIndex >= bs.size()) return {};
  return attribute(l.lines, bs[mLineIndex].begin, bs[mLineIndex].end, QLatin1String("mid")).value_or(QString());
}

std::optional<DefaultCandidate> defaultCandidate(const QList<IceCandidate>& candidates, int mLineIndex, int component) {
  // "candidate:<foundation> <component> <transport> <priority> <address> <port> typ <type> ..."
  const auto rank = [](const QString& type) {
    return type == QLatin1String("relay") ? 3 : type == QLatin1String("srflx") ? 2 : type == QLatin1String("prflx") ? 1 : 0;
  };
  std::optional<DefaultCandidate> best;
  // Starts below the lowest rank, so a host candidate, with rank 0, can still be chosen when
  // nothing better exists.
  int bestRank = -1;
  qint64 bestPriority = -1;
  for (const IceCandidate& c : candidates) {
    if (c.sdpMLineIndex != mLineIndex) continue;
    QString text = c.candidate;
    if (text.startsWith(QLatin1String("a="))) text = text.mid(2);
    const QStringList f = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The type is the eighth field, so anything shorter cannot be ranked.
    if (f.size() < 8 || !f[0].startsWith(QLatin1String("candidate:")) || f[6] != QLatin1String("typ")) continue;
    if (f[1] != QString::number(component) || f[2].compare(QLatin1String("udp"), Qt::CaseInsensitive) != 0) continue;
    bool portOk = false, priorityOk = false;
    const int port = f[5].toInt(&portOk);
    const qint64 priority = f[3].toLongLong(&priorityOk);
    QHostAddress address;
    // setAddress() also fails on host names, which drops candidates that give a name instead of an
    // IP address.
    if (!portOk || port <= 0 || port > 65535 || !priorityOk || !address.setAddress(f[4])) continue;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (v6 && address.isLinkLocal()) continue;  // reachable on one link only, and ambiguous without its scope
    const int r = rank(f[7]);
    // Rank is compared before priority: a srflx candidate of priority 100 beats a host one of
    // priority 900. On a full tie the earlier candidate stays.
    if (r < bestRank || (r == bestRank && priority <= bestPriority)) continue;
    bestRank = r;
    bestPriority = priority;
    best = DefaultCandidate{f[4], port, v6};
  }
  return best;
}

QString withCandidates(const QString& text, const QList<IceCandidate>& candidates, bool complete) {
  Lines l = split(text);
  const QList<Block> bs = blocks(l.lines);
  // Runs from the last m-line to the first, because lines inserted into a block shift all blocks
  // after it.
  for (int m = int(bs.size()) - 1; m >= 0; --m) {
    const Block& b = bs[m];
    // Tracks the block's end as it grows, since b.end still holds the position before any
    // insertion.
    int end = b.end;
    if (const auto d = b.portZero ? std::nullopt : defaultCandidate(candidates, m, 1)) {
      // The far end's fallback without ICE, and what a peer that predates ICE reads:
      // a c= of 0.0.0.0 is an old-style hold to it (RFC 2543).
      const auto connectionOf = [](const DefaultCandidate& c) {
        return QLatin1String(c.ipv6 ? "IN IP6 " : "IN IP4 ") + c.address;
      };
      const QString port = QString::number(d->port);
      const QString connection = connectionOf(*d);
      // RTCP on its own component if one was gathered, else on the RTP port (rtcp-mux).
      const DefaultCandidate rtcp = defaultCandidate(candidates, m, 2).value_or(*d);
      QStringList mLine = l.lines[b.begin].split(QLatin1Char(' '));
      if (mLine.size() > 1) mLine[1] = port;
      l.lines[b.begin] = mLine.join(QLatin1Char(' '));
      bool hasConnection = false;
      for (int i = b.begin + 1; i < b.end; ++i) {
        if (l.lines[i].startsWith(QLatin1String("c="))) {
          l.lines[i] = QLatin1String("c=") + connection;
          hasConnection = true;
        } else if (l.lines[i].startsWith(QLatin1String("a=rtcp:"))) {
          l.lines[i] = QLatin1String("a=rtcp:") + QString::number(rtcp.port) + QLatin1Char(' ') + connectionOf(rtcp);
        }
      }
      // A c= of the m-line's own overrides the session's, which may stay for others.
      if (!hasConnection) {
        l.lines.insert(b.begin + 1, QLatin1String("c=") + connection);
        // Without this step the candidates would be inserted before the block's last line instead
        // of after it.
        ++end;
      }
    }
    QStringList add;
    for (const IceCandidate& c : candidates) {
      if (c.sdpMLineIndex != m) continue;
      const QString line = QLatin1String("a=") + c.candidate;
      // Compares whole lines with both the block and the additions, so calling again with a longer
      // candidate list adds just the new ones.
      if (!l.lines.mid(b.begin, end - b.begin).contains(line) && !add.contains(line)) add.push_back(line);
    }
    if (complete && !l.lines.mid(b.begin, end - b.begin).contains(QLatin1String("a=end-of-candidates")))
      add.push_back(QStringLiteral("a=end-of-candidates"));
    // Adding i keeps the candidates in list order, with end-of-candidates after those added here.
    for (int i = 0; i < add.size(); ++i) l.lines.insert(end + i, add[i]);
  }
  return join(l);
}

}  // namespace webrtc::sdp
