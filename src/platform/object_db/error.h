#pragma once

#include <QString>
#include <stdexcept>

namespace object_db {

// Every failure of the store: a damaged file, a schema the file cannot be opened
// with, a write outside a transaction, a duplicate primary key, a missing record.
class Error : public std::runtime_error {
 public:
  explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

}  // namespace object_db
