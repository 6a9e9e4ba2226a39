#pragma once
// Turns a stack-trace text into frames and a short text of at most ten
// "file:line" lines, for error reports of the stack.

#include <QString>

#include <optional>
#include <vector>

namespace sip {

struct Stackframe {
  QString file;
  int lineNumber = 0;
  bool operator==(const Stackframe&) const = default;
};

class StackTraceNJ {
 public:
  StackTraceNJ(QString trace, int skipFrames = 0);

  // Folder name of the build tree that frames' paths are shortened from.
  static QString projectFolder();

  const std::vector<Stackframe>& frames() const;
  std::optional<QString> formatStackTrace() const;
  QString toString() const { return formatStackTrace().value_or(QString()); }

  int skipFrames;

 private:
  QString _trace;
  mutable std::optional<std::vector<Stackframe>> _frames;
};

}  // namespace sip
