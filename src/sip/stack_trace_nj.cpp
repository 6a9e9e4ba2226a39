/*
 * Parses trace lines of the form "#n name (location)" into path and line pairs, and prints the
 * first ten as file names with line numbers.
 */
#include "sip/stack_trace_nj.h"

#include <QRegularExpression>

namespace sip {

StackTraceNJ::StackTraceNJ(QString trace, int skip) : skipFrames(skip), _trace(std::move(trace)) {}

QString StackTraceNJ::projectFolder() { return QStringLiteral("/kestrelio"); }

const std::vector<Stackframe>& StackTraceNJ::frames() const {
  // Parsed once and cached, so changing skipFrames after the first call has no effect.
  if (_frames) return *_frames;
  std::vector<Stackframe> out;
  static const QRegularExpression frame(QStringLiteral("^#\\d+\\s+(.+) \\((\\S+)\\)"));
  const QStringList lines = _trace.split(QLatin1Char('\n'));
  // The skip counts raw text lines, not parsed frames.
  for (int i = skipFrames; i < lines.size(); ++i) {
    const QRegularExpressionMatch m = frame.match(lines[i]);
    if (!m.hasMatch()) continue;
    const QStringList parts = m.captured(2).split(QLatin1Char(':'));
    // A location without path and line cannot name a frame.
    if (parts.size() < 2) continue;
    QString path = parts[1];
    const int line = parts.size() >= 3 ? parts[2].toInt() : 0;
    path.replace(QStringLiteral("<anonymous closure>"), QStringLiteral("()"));
    static const QRegularExpression packageScheme(QStringLiteral("package:"));
    path.remove(packageScheme);
    const qsizetype at = path.indexOf(projectFolder());
    // Only the first occurrence of the folder becomes "/lib".
    if (at >= 0) path.replace(at, projectFolder().size(), QStringLiteral("/lib"));
    out.push_back({path, line});
  }
  _frames = std::move(out);
  return *_frames;
}

std::optional<QString> StackTraceNJ::formatStackTrace() const {
  const auto& fs = frames();
  if (fs.empty()) return std::nullopt;
  QStringList lines;
  for (std::size_t i = 0; i < fs.size() && i < 10; ++i) {
    const QString& path = fs[i].file;
    lines << path.mid(path.lastIndexOf(QLatin1Char('/')) + 1) + QLatin1Char(':') + QString::number(fs[i].lineNumber);
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace sip
