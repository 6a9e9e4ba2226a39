#pragma once
// Where a peer's program is. Some live in the system folders (Kamailio and nginx in
// /usr/sbin), which a normal user's login PATH leaves out: the tests run for that user too.

#include <QStandardPaths>
#include <QString>

namespace kqtest {

// The program's path: from PATH, else from /usr/sbin or /sbin; the bare name when it is
// in neither (the start then fails and says so).
inline QString systemProgram(const QString& name) {
  QString path = QStandardPaths::findExecutable(name);
  if (path.isEmpty()) path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
  return path.isEmpty() ? name : path;
}

}  // namespace kqtest
