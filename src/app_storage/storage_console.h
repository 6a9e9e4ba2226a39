#pragma once
// The storage layer reports to the standard output, not to the application log.
// Tests capture the lines instead.

#include <QString>
#include <QStringList>

namespace app_storage::console {

void print(const QString& line);

// A description of where the caller is, for the "Stack trace: " lines.
QString stackTrace();

class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  const QStringList& lines() const { return lines_; }
  bool contains(const QString& line) const { return lines_.contains(line); }
  void clear() { lines_.clear(); }

 private:
  friend void print(const QString& line);
  QStringList lines_;
  Capture* previous_;
};

}  // namespace app_storage::console
