#include "loggers/log_output.h"
#include "loggers/terminal.h"

#include <atomic>
#include <cstdio>
#include <limits>
#include <mutex>

namespace loggers {
namespace {

// Held while the sink runs as well: lines come from every thread, and a sink (a test's
// list of lines) handles one at a time; a sink that is replaced is no longer running
// once the replacing returns. Recursive, for a sink that prints itself.
std::recursive_mutex g_sinkMutex;
ConsoleSink g_sink;
std::atomic<bool> g_traceOnStdout{true};

void writeStdout(const QString& line) {
  QByteArray bytes = line.toUtf8();
  bytes.append('\n');
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  // A console that is a pipe (a log collector, a parent process) gets each line as it
  // is written, as a terminal does, not a buffer's worth later.
  std::fflush(stdout);
}

bool isLineTerminator(QChar c) {
  const char16_t u = c.unicode();
  return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}

QString pad(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

}  // namespace

QString escapeControls(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'\\') {
      out += QLatin1String("\\\\");
    } else if (u < 0x20 || (u >= 0x7f && u <= 0x9f)) {
      out += QStringLiteral("\\x") + QStringLiteral("%1").arg(int(u), 2, 16, QLatin1Char('0'));
    } else if (u == 0x2028 || u == 0x2029) {
      out += QStringLiteral("\\u") + QString::number(int(u), 16);
    } else {
      out += c;
    }
  }
  return out;
}

QString numberForLog(const QString& number) {
  QString digits;
  for (const QChar c : number)
    if (c.isDigit()) digits += c;
  return digits.isEmpty() ? QString() : QStringLiteral("…") + digits.right(4);
}

void printLine(const QString& line, LineKind kind) {
  {
    std::lock_guard lock(g_sinkMutex);
    if (g_sink) {
      g_sink(line);
      return;
    }
  }
  if (kind != LineKind::trace || g_traceOnStdout.load(std::memory_order_relaxed)) writeStdout(line);
}

void printLine(const QString& line) { printLine(line, LineKind::trace); }

void setTraceOnStdout(bool on) { g_traceOnStdout.store(on, std::memory_order_relaxed); }
bool traceOnStdout() { return g_traceOnStdout.load(std::memory_order_relaxed); }

bool traceOnStdoutFromEnvironment(bool stdoutIsTerminal) {
  const QString choice = qEnvironmentVariable("KQ_CONSOLE").trimmed().toLower();
  if (choice == QLatin1String("all")) return true;
  if (choice == QLatin1String("errors")) return false;
  return !stdoutIsTerminal;
}

void setConsoleSink(ConsoleSink sink) {
  std::lock_guard lock(g_sinkMutex);
  g_sink = std::move(sink);
}

ScopedConsoleSink::ScopedConsoleSink(ConsoleSink sink) {
  std::lock_guard lock(g_sinkMutex);
  previous_ = std::exchange(g_sink, std::move(sink));
}

ScopedConsoleSink::~ScopedConsoleSink() { setConsoleSink(std::move(previous_)); }

QString timestamp(const core::DateTime& when) {
  const core::DateTime::Fields f = when.fields();
  QString s;
  s.reserve(26);
  s += pad(f.year, 4);
  s += QLatin1Char('-');
  s += pad(f.month, 2);
  s += QLatin1Char('-');
  s += pad(f.day, 2);
  s += QLatin1Char(' ');
  s += pad(f.hour, 2);
  s += QLatin1Char(':');
  s += pad(f.minute, 2);
  s += QLatin1Char(':');
  s += pad(f.second, 2);
  s += QLatin1Char('.');
  s += pad(f.millisecond, 3);
  if (f.microsecond != 0) s += pad(f.microsecond, 3);
  return s;
}

void printWrapped(const QString& text) { printWrapped(text, LineKind::trace); }

void printWrapped(const QString& text, LineKind kind) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    if (isLineTerminator(text[i])) {
      ++i;
      continue;
    }
    qsizetype end = i;
    while (end < n && end - i < kConsoleLineWidth && !isLineTerminator(text[end])) ++end;
    printLine(text.mid(i, end - i), kind);
    i = end;
  }
}

}  // namespace loggers
