#pragma once
// One database file (or one in-memory database) over a single SQLite connection.
// All use is on the thread that opened it; writes happen inside write transactions
// that commit as a whole or leave nothing behind; observers hear of committed
// changes afterwards, on the event loop.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/object_db/error.h"
#include "platform/object_db/field_cipher.h"
#include "platform/object_db/filter.h"
#include "platform/object_db/object.h"
#include "platform/object_db/results.h"
#include "platform/object_db/schema.h"

namespace object_db {

struct Config {
  QString path;  // ignored for an in-memory database
  SchemaList classes;
  quint64 schemaVersion = 0;
  bool inMemory = false;
  // Seals the encrypted text properties; without it they are stored as absent, so a
  // secret never reaches the disk in clear.
  std::shared_ptr<const FieldCipher> cipher;
};

class Database final : public QObject, public std::enable_shared_from_this<Database> {
  Q_OBJECT
 public:
  // Creates a missing file (its folder must exist) and brings a file written with a
  // lower schema version up to the declared classes. Throws object_db::Error for a
  // damaged file, a file of a higher version, or a class whose stored layout differs
  // at the same version.
  static std::shared_ptr<Database> open(const Config& config);
  static std::shared_ptr<Database> openInMemory(SchemaList classes, quint64 schemaVersion = 0);
  // Gives back the file's free pages. False when there is no file.
  static bool compact(const Config& config);
  // The schema version written in a file, absent when there is none.
  static std::optional<quint64> fileSchemaVersion(const QString& path);
  // Whether the file holds any sealed (encrypted) value of the given classes; false
  // for a missing or unreadable file. Read-only: the file is not changed.
  static bool holdsSealedValues(const QString& path, const SchemaList& classes);

  ~Database() override;

  const Config& config() const;
  // Seals and opens with another cipher from now on (none: sealed values are neither
  // written nor read). Values sealed under the old key no longer open.
  void replaceCipher(std::shared_ptr<const FieldCipher> cipher);
  quint64 schemaVersion() const;
  const ClassSchema* findClass(QStringView name) const;
  const ClassSchema& classSchema(QStringView name) const;  // throws when not declared

  // Runs `work` as one write transaction; any exception rolls everything back and
  // passes on. Nested transactions are refused.
  void write(const std::function<void()>& work);
  bool isInTransaction() const;

  // Runs `work`'s reads as one read transaction: every record and property read is a
  // statement of its own, and outside a transaction each one takes and drops the file's
  // lock (a few system calls); a list of hundreds of records read whole pays that
  // thousands of times. Inside a write transaction it just runs `work`. `work` must
  // not write. Throws what `work` threw.
  void readTogether(const std::function<void()>& work) const;

  // Runs `work` as one write transaction on a second connection to the same file, on
  // a worker thread, so a large save does not hold the event loop; observers of this
  // database hear of the change afterwards as usual. `work` gets that connection:
  // records it adds belong to it and cannot be used once this completes. An
  // in-memory database runs the work here instead. Throws what `work` threw.
  QCoro::Task<void> writeOnWorker(std::function<void(Database&)> work);

  // Runs `work` on a second connection to the same file, on a worker thread, for a long
  // read (an index over a whole class) that would hold the event loop; it sees what was
  // committed when it started. An in-memory database runs the work here instead.
  // Throws what `work` threw.
  QCoro::Task<void> readOnWorker(std::function<void(Database&)> work);

  // Add with update: stores the record (and the unmanaged records it links to);
  // a record of the same primary key takes all the new values. Without `update` a
  // duplicate key is an error. The given object becomes managed.
  Object add(const Object& record, bool update = true);
  // Both also delete the keyless top-level records that only the deleted ones linked.
  void remove(const Object& record);
  void deleteAll(QStringView className);
  // How many committed transactions changed the class so far (through this object);
  // a cache over the class is current while the count stays the same.
  quint64 changeCount(QStringView className) const;

  // One pass over every record of a class in storage order: its row and the given
  // text properties (a list of texts gives its first element), absent as none. For
  // in-memory indexes over a whole class; sealed texts cannot be read this way.
  struct TextRow {
    qint64 row = 0;
    std::vector<std::optional<QString>> texts;
  };
  std::vector<TextRow> scanTexts(QStringView className, const QStringList& properties) const;

  Results all(QStringView className);
  Results where(QStringView className, const Filter& filter);

  // --- for Object and Results ---
  Value read(const Object::Data& d, int property) const;
  void writeProperty(const Object::Data& d, int property, const Value& v);
  void appendElement(const Object::Data& d, int property, const Value& element);
  bool rowExists(const ClassSchema& cls, qint64 row) const;
  qint64 count(const ClassSchema& cls, const Filter& f) const;
  std::vector<qint64> rows(const ClassSchema& cls, const Filter& f, const std::vector<SortKey>& sort, qint64 skip,
                           qint64 take) const;
  Object managed(const ClassSchema& cls, qint64 row);

 Q_SIGNALS:
  // Class names changed by a committed transaction.
  void changed(const QStringList& classNames);

 public:
  struct Private;  // the connection; public only to the file that implements it

 private:
  explicit Database(std::unique_ptr<Private> p);
  void announce(const QStringList& classes);
  std::unique_ptr<Private> p_;
};

}  // namespace object_db
