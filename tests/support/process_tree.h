#pragma once
// The processes below a process, read from /proc: what a test or a benchmark needs to see
// which helper processes a program left running.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <vector>

namespace kqtest {

struct ProcessInfo {
  qint64 parent = 0;
  bool ended = false;  // a zombie: ended, not yet reaped
};

inline QMap<qint64, ProcessInfo> processTable() {
  QMap<qint64, ProcessInfo> out;
  for (const QString& e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const qint64 pid = e.toLongLong(&ok);
    if (!ok) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    out.insert(pid, ProcessInfo{fields.value(1).toLongLong(), fields.value(0) == "Z"});
  }
  return out;
}

// The process and its running descendants, the root first.
inline std::vector<qint64> processTree(qint64 root) {
  const QMap<qint64, ProcessInfo> table = processTable();
  QMap<qint64, std::vector<qint64>> children;
  for (auto it = table.cbegin(); it != table.cend(); ++it)
    if (!it.value().ended) children[it.value().parent].push_back(it.key());
  std::vector<qint64> out{root};
  for (size_t i = 0; i < out.size(); ++i)
    for (qint64 c : children.value(out[i])) out.push_back(c);
  return out;
}

// Whether the process runs (exists and has not ended).
inline bool running(qint64 pid) {
  const QMap<qint64, ProcessInfo> table = processTable();
  const auto it = table.constFind(pid);
  return it != table.cend() && !it.value().ended;
}

// The file name of the process's executable, empty when it cannot be read.
inline QString executableName(qint64 pid) {
  return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
}

}  // namespace kqtest
