#pragma once
// The helper processes this program starts, recorded by id, start time and executable
// in an owner-only file. Start-up ends the children of an earlier run that still match
// their record; nothing is ever ended by name, and a process that merely reuses a
// recorded id is left alone.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QObject;
class QProcess;

namespace app {

class ChildRegistry {
 public:
  struct Record {
    qint64 pid = 0;
    quint64 startTicks = 0;  // the kernel's start time of the process
    QString executable;
    friend bool operator==(const Record&, const Record&) = default;
  };

  explicit ChildRegistry(QString filePath);

  // The registry under the application's data folder unless a test installed another.
  static ChildRegistry& instance();
  static void setInstance(ChildRegistry* r);

  // Starts a helper and records it; the process object belongs to parent.
  QProcess* start(const QString& program, const QStringList& args, QObject* parent);
  // Records a running process; false when it cannot be read.
  bool record(qint64 pid);
  void forget(qint64 pid);
  QList<Record> records() const;

  // Ends (SIGTERM, then SIGKILL) every recorded process that still matches its record,
  // then empties the file. Returns the records that were ended.
  QList<Record> endLeftovers(int graceMillis = 1000);

  // What the system says about a running process now.
  static std::optional<Record> inspect(qint64 pid);

  const QString& filePath() const { return file_; }

 private:
  void write(const QList<Record>& list) const;
  QString file_;
};

// Ends the leftovers of an earlier run, logging each; never fails.
void ensureCleanStartup();

}  // namespace app
