#pragma once
// A fresh home with its own Documents folder, a virtual clock set to a given local
// time, the console captured, and this test's own printers.

#include "core/time/date_time.h"
#include "core/time/virtual_clock.h"
#include "loggers/log_output.h"
#include "loggers/my_log_printer.h"
#include "temp_home.h"
#include "../utils/qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <chrono>

namespace kqtest {

class LogFixture : public TempHomeTest {
 protected:
  static qint64 localMicros(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0, int us = 0) {
    return core::DateTime::local(y, mo, d, h, mi, s, ms, us).microsecondsSinceEpoch();
  }

  // Jumps the clock to a local wall time without firing the timers in between.
  void jumpTo(int y, int mo, int d, int h, int mi, int s = 0) {
    clock.setNowMicros(localMicros(y, mo, d, h, mi, s));
    clock.flush();
  }

  QString docPath(const QString& name) const { return home.documents() + QLatin1Char('/') + name; }

  QStringList fileLines(const QString& name) const {
    QFile f(docPath(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }

  QStringList logFiles() const {
    return QDir(home.documents()).entryList(QDir::Files, QDir::Name);
  }

  // Creates a file in Documents last modified `age` before the clock's now.
  void plant(const QString& name, std::chrono::seconds age) {
    QFile f(docPath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old\n");
    f.close();
    const qint64 ms = clock.nowMicros() / 1000 - age.count() * 1000;
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch(ms), QFileDevice::FileModificationTime));
  }

  int consoleCount(const QString& text) const {
    int n = 0;
    for (const QString& l : console) n += l.contains(text) ? 1 : 0;
    return n;
  }

  core::time::VirtualClock clock{localMicros(2024, 3, 14, 9, 15)};
  core::time::ScopedClock scopedClock{clock};
  QStringList console;
  loggers::ScopedConsoleSink sink{[this](const QString& l) { console.append(l); }};
  // Last: the printers flush into the captured console before it goes.
  loggers::MyLogPrinter::ScopedInstances printers;
};

}  // namespace kqtest
