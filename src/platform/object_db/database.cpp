/*
 * Keeps records described by ClassSchema in an SQLite file, with one table per class and a further
 * one per list property. Opening prepares the connection, then creates or migrates the tables in
 * one transaction. Changes run inside write, where Writer turns records into rows, follows their
 * links and notes the touched classes, which are counted and announced after the commit. Queries
 * go through Compiler, which turns a Filter into SQL text and bindings in the same order. Both
 * sides run their statements through Stmt and its cache. For a file, the worker methods open a
 * connection of their own.
 */
#include "platform/object_db/database.h"

#include <QScopeGuard>
#include "platform/object_db/file_modes.h"
#include "platform/object_db/worker.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <map>
#include <tuple>
#include <unordered_map>
#include <variant>

namespace object_db {
namespace {

// SQLite's auto_vacuum value for the incremental mode.
constexpr int kIncrementalVacuum = 2;

// The number a PRAGMA answers, 0 when it answers none.
qint64 pragmaNumber(sqlite3* db, const char* sql) {
  // Finalizing a null statement does nothing, so a failed prepare needs no branch of its own and
  // also ends in 0.
  sqlite3_stmt* st = nullptr;
  qint64 v = 0;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return v;
}

using Bound = std::variant<std::monostate, qint64, double, QString, QByteArray>;

// The quotes let a property carry a name that is an SQL keyword, such as order or group.
QString quoted(const QString& identifier) { return u'"' + identifier + u'"'; }
// A class named Song gets the table "t_Song", and its list property tags gets "l_Song__tags". The
// quotes are part of the returned text; migrateClass strips them before it looks a name up in
// sqlite_master.
QString tableOf(const ClassSchema& c) { return quoted(QStringLiteral("t_") + c.name()); }
QString listTableOf(const ClassSchema& c, const Property& p) {
  return quoted(QStringLiteral("l_%1__%2").arg(c.name(), p.name));
}
QString columnOf(const Property& p) { return quoted(p.name); }

// Int, Bool, Timestamp and Link share INTEGER: a Bool is stored as 0 or 1, a Timestamp as
// microseconds since the epoch, a Link as the _id of its target row. The callers leave list
// properties out beforehand, as those have no column.
QString sqlType(const Property& p) {
  if (p.encrypted) return QStringLiteral("BLOB");
  switch (p.type) {
    case PropertyType::Text: return QStringLiteral("TEXT");
    case PropertyType::Double: return QStringLiteral("REAL");
    default: return QStringLiteral("INTEGER");
  }
}

// Case folding over the full Unicode range, so "ÄRGER" matches "ärger" and "STRASSE"
// matches "straße" as well as ASCII does.
void foldFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  // The text is fetched before its length, since the first call may convert the value to UTF-16
  // and the length must be that of the converted text. It counts bytes: "abc" gives 6, so 3 code
  // units.
  const auto* data = static_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
  const int bytes = sqlite3_value_bytes16(argv[0]);
  const QString folded = QString::fromUtf16(data, bytes / 2).toCaseFolded();
  // TRANSIENT makes SQLite copy the text at once; `folded` is gone when this function returns.
  sqlite3_result_text16(ctx, folded.utf16(), int(folded.size() * 2), SQLITE_TRANSIENT);
}

// Makes the LIKE wildcards in a search text literal, so "50%" becomes "50\%". It relies on the
// pattern being used with ESCAPE '\', as Compiler::compile does.
QString escapeLike(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s) {
    if (c == u'%' || c == u'_' || c == u'\\') out += u'\\';
    out += c;
  }
  return out;
}

}  // namespace

// The state of one connection, used by Database, Stmt, Writer and Compiler alike. Nothing here is
// locked and the SQLite handle is opened without its mutex, so one thread at a time may use it.
struct Database::Private {
  Config config;
  sqlite3* db = nullptr;
  // Plain pointers to the schemas listed in the config, not owned here. The SQL memo is keyed by
  // the addresses of schemas and properties too, so they must stay alive and in place as long as
  // the connection.
  QHash<QString, const ClassSchema*> classes;
  // Keyed by the SQL text and kept until the connection closes. Values belong in bindings and not
  // in the text, or each new value would add another entry.
  std::unordered_map<std::string, sqlite3_stmt*> cache;
  // Statements that a living Stmt is using. Handing one out a second time would reset the cursor
  // its first user is still stepping through.
  QSet<sqlite3_stmt*> busy;
  bool inTransaction = false;
  bool reading = false;  // inside readTogether
  // Names of the classes touched by the running write. Filled by Writer and the property setters,
  // cleared at the start and the end of write.
  QSet<QString> dirty;
  // What the last successful write changed; writeOnWorker reads it from its own connection to pass
  // the names back.
  QStringList lastCommitted;
  // Grows by one per commit that touched the class, however many of its records changed.
  QHash<QString, quint64> changes;
  // SQL text of the hot paths, made once per class and property.
  std::map<std::tuple<const void*, int, int>, std::string> memoSql;

  // Returns the SQL text kept under the three keys and calls `make` only the first time. `kind`
  // tells apart the different statements for one class or property, so a new statement needs an
  // unused number, or it would get the text of another. The reference stays valid while more texts
  // are added, because a std::map does not move its entries.
  template <typename Make>
  const std::string& memo(const void* cls, int kind, int prop, Make make) {
    const auto key = std::make_tuple(cls, kind, prop);
    auto it = memoSql.find(key);
    if (it == memoSql.end()) it = memoSql.emplace(key, make().toStdString()).first;
    return it->second;
  }

  // The statements go first: sqlite3_close_v2 keeps a connection alive behind the scenes until its
  // last statement is finalized.
  ~Private() {
    for (auto& [sql, st] : cache) sqlite3_finalize(st);
    if (db) sqlite3_close_v2(db);
  }

  // Must follow the failed call directly, because the message is that of the connection's most
  // recent SQLite call.
  [[noreturn]] void fail(const QString& what) const {
    throw Error(QStringLiteral("%1 (%2)").arg(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no database"), what));
  }

  void exec(const QString& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
      // The message is copied before its buffer is freed, as the exception outlives this function.
      const QString msg = err ? QString::fromUtf8(err) : QStringLiteral("unknown error");
      sqlite3_free(err);
      throw Error(msg);
    }
  }

  const ClassSchema& cls(QStringView name) const {
    auto it = classes.constFind(name.toString());
    if (it == classes.cend())
      throw Error(QStringLiteral("class %1 is not declared in this database").arg(name.toString()));
    return **it;
  }
};

namespace {

// A prepared statement from the connection's cache; reset when it goes out of scope.
// A statement still in use further up the stack gets a private copy instead.
class Stmt {
 public:
  Stmt(Database::Private& p, const QString& sql) : Stmt(p, sql.toStdString()) {}
  Stmt(Database::Private& p, const std::string& key) : p_(p) {
    // There are three cases. A cached, idle statement is reused; a text seen for the first time is
    // prepared and cached; a cached but busy one is prepared again for this object alone, and the
    // destructor then finalizes that copy.
    auto it = p.cache.find(key);
    if (it != p.cache.end() && !p.busy.contains(it->second)) {
      st_ = it->second;
    } else {
      if (sqlite3_prepare_v2(p.db, key.c_str(), int(key.size()), &st_, nullptr) != SQLITE_OK)
        p.fail(QString::fromStdString(key));
      if (it == p.cache.end()) {
        p.cache.emplace(key, st_);
      } else {
        owned_ = true;
      }
    }
    p.busy.insert(st_);
  }
  // The reset ends the statement's read or write, so a scope that closes early also frees the
  // tables it was reading. Clearing the bindings keeps the old values from showing up as
  // parameters of the next user.
  ~Stmt() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    p_.busy.remove(st_);
    if (owned_) sqlite3_finalize(st_);
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  // Binds the next parameter, counted from 1 in the order of the question marks in the text. The
  // count belongs to this object and does not start over, so a further run with other values takes
  // a new Stmt.
  Stmt& bind(const Bound& v) {
    const int i = ++n_;
    int rc = SQLITE_OK;
    // The length is given in bytes, twice the number of UTF-16 units. Texts and blobs are copied
    // by SQLite, so the Bound may be a temporary. An empty Bound ends in the last branch as NULL.
    if (auto x = std::get_if<qint64>(&v)) rc = sqlite3_bind_int64(st_, i, *x);
    else if (auto d = std::get_if<double>(&v)) rc = sqlite3_bind_double(st_, i, *d);
    else if (auto s = std::get_if<QString>(&v)) rc = sqlite3_bind_text16(st_, i, s->utf16(), int(s->size() * 2), SQLITE_TRANSIENT);
    else if (auto b = std::get_if<QByteArray>(&v)) rc = sqlite3_bind_blob(st_, i, b->constData(), int(b->size()), SQLITE_TRANSIENT);
    else rc = sqlite3_bind_null(st_, i);
    if (rc != SQLITE_OK) p_.fail(QStringLiteral("bind"));
    return *this;
  }
  Stmt& bindAll(const std::vector<Bound>& vs) {
    for (const auto& v : vs) bind(v);
    return *this;
  }
  // True while there is a row to read, false at the end; anything else, a broken constraint or a
  // busy file for instance, is thrown with the statement's text.
  bool step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    p_.fail(QString::fromUtf8(sqlite3_sql(st_)));
  }
  void run() {
    while (step()) {
    }
  }
  bool isNull(int c) const { return sqlite3_column_type(st_, c) == SQLITE_NULL; }
  int type(int c) const { return sqlite3_column_type(st_, c); }
  qint64 int64(int c) const { return sqlite3_column_int64(st_, c); }
  double real(int c) const { return sqlite3_column_double(st_, c); }
  // As in foldFunction, the text comes before its byte count. The result is a copy, since SQLite's
  // buffer lasts only until the next step or reset. Callers that must tell absent from empty ask
  // isNull first.
  QString text(int c) const {
    const auto* d = static_cast<const char16_t*>(sqlite3_column_text16(st_, c));
    return QString::fromUtf16(d, sqlite3_column_bytes16(st_, c) / 2);
  }
  QByteArray blob(int c) const {
    const auto* d = static_cast<const char*>(sqlite3_column_blob(st_, c));
    return QByteArray(d, sqlite3_column_bytes(st_, c));
  }

 private:
  Database::Private& p_;
  sqlite3_stmt* st_ = nullptr;
  bool owned_ = false;
  int n_ = 0;
};

// Splits a stored layout into its class kind, the part before the first semicolon, and one entry
// per property. Each entry is kept whole under its name, so "kind;a:1;b:2" gives kind and the
// pairs a to "a:1" and b to "b:2".
QHash<QString, QString> parseLayout(const QString& layout, QString* kind) {
  QHash<QString, QString> props;
  const QStringList parts = layout.split(u';');
  *kind = parts.value(0);
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const qsizetype colon = parts[i].indexOf(u':');
    props.insert(parts[i].left(colon), parts[i]);
  }
  return props;
}

// The pair (owner, pos) is the key of a table without row ids, so the elements of one owner lie
// together in list order and are read with a single range scan. IF NOT EXISTS matters in a
// migration, where the table of an unchanged list is still there with its content.
void createListTable(Database::Private& p, const ClassSchema& c, const Property& prop) {
  const QString t = listTableOf(c, prop);
  p.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (owner INTEGER NOT NULL, pos INTEGER NOT NULL, value %2, "
                        "PRIMARY KEY (owner, pos)) WITHOUT ROWID")
             .arg(t, prop.type == PropertyType::TextList ? QStringLiteral("TEXT") : QStringLiteral("INTEGER")));
  // Finding who links to a record, as isReferenced and deleteRows do, searches by value, which the
  // primary key does not help with.
  if (prop.type == PropertyType::LinkList)
    p.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (value)")
               .arg(quoted(QStringLiteral("v_%1__%2").arg(c.name(), prop.name)), t));
}

// Can be run again on a class that has its indexes. A rebuild needs it, because dropping the old
// table took that table's indexes along.
void createIndexes(Database::Private& p, const ClassSchema& c) {
  for (const Property& prop : c.properties()) {
    if (prop.primaryKey) {
      // An absent key counts as one value: NULL is folded to an empty blob, which no
      // text or integer key equals.
      p.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (ifnull(%3, x''))")
                 .arg(quoted(QStringLiteral("k_") + c.name()), tableOf(c), columnOf(prop)));
    } else if ((prop.indexed || prop.type == PropertyType::Link) && !prop.isList()) {
      // Link columns are indexed without being asked for: deleting a record looks for the links to
      // it in the tables of all classes that can hold one.
      p.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                 .arg(quoted(QStringLiteral("i_%1__%2").arg(c.name(), prop.name)), tableOf(c), columnOf(prop)));
    }
  }
}

// The _id column is SQLite's own row id, given out on insert. Links, list owners and managed
// objects name a record by it, whatever its primary key is.
void createClass(Database::Private& p, const ClassSchema& c) {
  QStringList cols{QStringLiteral("_id INTEGER PRIMARY KEY")};
  for (const Property& prop : c.properties()) {
    if (prop.isList()) continue;
    cols << columnOf(prop) + u' ' + sqlType(prop);
  }
  p.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(tableOf(c), cols.join(QStringLiteral(", "))));
  for (const Property& prop : c.properties())
    if (prop.isList()) createListTable(p, c, prop);
  createIndexes(p, c);
}

// A property's stored values still fit when only its optional marks changed.
QString carried(QString entry) { return entry.remove(u'?').remove(u'*'); }

// Brings a class stored by an older version up to the declared one. New properties
// are added, absent in the stored records. A property whose type or marks changed,
// or one no longer declared, is rebuilt: the table is written afresh keeping every
// record (and its row, so links to it hold) with the values of the properties that
// stayed the same; the changed ones read as absent. When the primary key itself
// changed, the stored records of the class are dropped, as their keys could collide.
void migrateClass(Database::Private& p, const ClassSchema& c, const QString& storedLayout) {
  QString storedKind;
  const auto stored = parseLayout(storedLayout, &storedKind);
  QString kind;
  const auto wanted = parseLayout(c.layout(), &kind);
  if (kind != storedKind) throw Error(QStringLiteral("class %1 changed between top level and embedded").arg(c.name()));
  bool rebuild = false;
  bool keyChanged = false;
  // Compares what is stored with what is declared. Any stored property that is gone or described
  // differently forces a rebuild, while properties that are merely new do not show up in this
  // loop.
  for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
    const int i = c.indexOf(it.key());
    if (i < 0 || *it != wanted.value(it.key())) {
      rebuild = true;
      // In an entry, the text after the first colon is the description, and "!" in it marks the
      // primary key. A key that is removed, moved or altered counts as changed whether the mark is
      // in the old or in the new layout.
      const bool wasKey = it->section(u':', 1).contains(u'!');
      if (wasKey || (i >= 0 && c.properties()[size_t(i)].primaryKey)) keyChanged = true;
    }
  }
  // The loop above sees stored properties alone, so a primary key on a newly added property is
  // caught here.
  for (const Property& prop : c.properties())
    if (prop.primaryKey && !stored.contains(prop.name)) keyChanged = rebuild = true;

  // With nothing but additions the table can stay: ADD COLUMN gives the stored rows NULL, and new
  // lists start as empty tables.
  if (!rebuild) {
    for (const Property& prop : c.properties()) {
      if (stored.contains(prop.name)) continue;
      if (prop.isList()) createListTable(p, c, prop);
      else p.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(tableOf(c), columnOf(prop), sqlType(prop)));
    }
    createIndexes(p, c);
    return;
  }

  // List tables of properties that changed or went away; a property's list table is
  // named after the class and the property, so a kept one stays as it is.
  for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
    // The description begins with the number of the property type, followed by marks. For "12?"
    // the loop counts two digits and the type is 12.
    const QString desc = it->section(u':', 1);
    qsizetype digits = 0;
    while (digits < desc.size() && desc[digits].isDigit()) ++digits;
    const int type = desc.left(digits).toInt();
    const bool wasList = type == int(PropertyType::TextList) || type == int(PropertyType::LinkList);
    if (!wasList) continue;
    // A list table survives when its property differs in the optional marks at most. With a
    // changed key it goes in any case, since the owners of its rows are dropped.
    if (c.indexOf(it.key()) >= 0 && carried(*it) == carried(wanted.value(it.key())) && !keyChanged) continue;
    p.exec(QStringLiteral("DROP TABLE IF EXISTS %1")
               .arg(quoted(QStringLiteral("l_%1__%2").arg(c.name(), it.key()))));
  }
  QStringList cols{QStringLiteral("_id INTEGER PRIMARY KEY")};
  // Columns to copy. The _id is among them, which keeps each record's row number and with it the
  // links and list rows that name it.
  QStringList kept{QStringLiteral("_id")};
  for (const Property& prop : c.properties()) {
    if (prop.isList()) continue;
    cols << columnOf(prop) + u' ' + sqlType(prop);
    // The marks "?" and "*" are left out of the comparison: a property that only became optional
    // counts as a difference above and so causes the rebuild, but its values are still copied.
    if (stored.contains(prop.name) && carried(stored.value(prop.name)) == carried(wanted.value(prop.name)))
      kept << columnOf(prop);
  }
  const QString fresh = quoted(QStringLiteral("t_%1__migrating").arg(c.name()));
  p.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(fresh));
  p.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(fresh, cols.join(QStringLiteral(", "))));
  // The column names stand on both sides of the copy, so a different order of properties in the
  // two tables does no harm. Columns left out of `kept` become NULL.
  if (!keyChanged)
    p.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(fresh, kept.join(QStringLiteral(", ")), tableOf(c)));
  // The old table has to go before the rename, as the new one takes its name.
  p.exec(QStringLiteral("DROP TABLE %1").arg(tableOf(c)));
  p.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(fresh, tableOf(c)));
  if (keyChanged) {
    // Links from other classes to the dropped records would point at nothing.
    for (const ClassSchema* o : p.config.classes) {
      for (const Property& prop : o->properties()) {
        if (!prop.isLinkish() || prop.target != c.name()) continue;
        const QString table = prop.type == PropertyType::Link ? tableOf(*o) : listTableOf(*o, prop);
        // setUp handles the classes in turn, so one that comes later may not have its table yet.
        // sqlite_master holds bare names, hence the quotes are cut off: "t_Song" with quotes
        // becomes t_Song.
        Stmt exists(p, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
        exists.bind(table.mid(1, table.size() - 2));
        if (!exists.step()) continue;
        if (prop.type == PropertyType::Link)
          p.exec(QStringLiteral("UPDATE %1 SET %2 = NULL").arg(table, columnOf(prop)));
        else
          p.exec(QStringLiteral("DELETE FROM %1").arg(table));
      }
    }
  }
  for (const Property& prop : c.properties())
    if (prop.isList()) createListTable(p, c, prop);
  createIndexes(p, c);
}

// Registers the classes, then brings the file up to them in one transaction. With the file at
// version 3 and the config at 5, equal classes are skipped, differing ones are migrated, missing
// ones are created, and the version becomes 5. With both at 5, a differing layout throws, and a
// file at 6 is refused before anything is written.
void setUp(Database::Private& p) {
  const Config& cfg = p.config;
  for (const ClassSchema* c : cfg.classes) {
    if (p.classes.contains(c->name())) throw Error(QStringLiteral("class %1 declared twice").arg(c->name()));
    p.classes.insert(c->name(), c);
  }
  // A second loop, so that a class may link to one declared after it.
  for (const ClassSchema* c : cfg.classes) {
    for (const Property& prop : c->properties()) {
      if (prop.isLinkish() && !p.classes.contains(prop.target))
        throw Error(QStringLiteral("%1.%2 links to %3, which is not declared").arg(c->name(), prop.name, prop.target));
    }
  }

  // Reading the header first turns a damaged file into an error here, not later.
  qint64 fileVersion = 0;
  {
    // The block ends the statement before the transaction begins.
    Stmt st(p, QStringLiteral("PRAGMA user_version"));
    if (st.step()) fileVersion = st.int64(0);
  }
  if (quint64(fileVersion) > cfg.schemaVersion)
    throw Error(QStringLiteral("the file has schema version %1, newer than %2").arg(fileVersion).arg(cfg.schemaVersion));

  // Takes the write lock at once, so two processes opening the same file do not create or migrate
  // its tables at the same time; the second one waits within the busy timeout.
  p.exec(QStringLiteral("BEGIN IMMEDIATE"));
  try {
    p.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _kq_class (name TEXT PRIMARY KEY, layout TEXT NOT NULL)"));
    // The version is written only when it changes: a file whose classes and version are
    // already the configured ones then commits without touching the disk (a commit that
    // writes waits for the disk, on a busy one for a noticeable time, and every start
    // opens every file). A class created or brought up writes its own changes.
    const bool versionChanges = quint64(fileVersion) != cfg.schemaVersion;
    for (const ClassSchema* c : cfg.classes) {
      std::optional<QString> stored;
      {
        // This statement must be reset before the class is migrated, because SQLite refuses to
        // drop a table while a read is still open on the connection.
        Stmt st(p, QStringLiteral("SELECT layout FROM _kq_class WHERE name = ?"));
        st.bind(c->name());
        if (st.step()) stored = st.text(0);
      }
      const QString layout = c->layout();
      if (!stored) {
        createClass(p, *c);
      } else if (*stored == layout) {
        // Skips the write of the layout below as well, which is what leaves an up-to-date file
        // untouched.
        continue;
      } else if (quint64(fileVersion) < cfg.schemaVersion) {
        migrateClass(p, *c, *stored);
      } else {
        throw Error(QStringLiteral("class %1 is stored with another layout at schema version %2; "
                                   "a higher schema version is needed")
                        .arg(c->name())
                        .arg(fileVersion));
      }
      Stmt st(p, QStringLiteral("INSERT OR REPLACE INTO _kq_class (name, layout) VALUES (?, ?)"));
      st.bind(c->name()).bind(layout).run();
    }
    // The version is part of the transaction, so a failure later on also takes it back and the
    // next opening migrates again.
    if (versionChanges) p.exec(QStringLiteral("PRAGMA user_version = %1").arg(cfg.schemaVersion));
    p.exec(QStringLiteral("COMMIT"));
  } catch (...) {
    // Called directly and not through exec: a rollback that fails must not replace the error being
    // passed on.
    sqlite3_exec(p.db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// Opens the file and sets what holds for the connection alone, without touching the tables of any
// class. Whoever calls it runs setUp next. If a step throws, the unique_ptr closes what was
// opened.
std::unique_ptr<Database::Private> openConnection(const Config& config) {
  auto p = std::make_unique<Database::Private>();
  p->config = config;
  const QByteArray path = config.inMemory ? QByteArrayLiteral(":memory:") : QFile::encodeName(config.path);
  if (!config.inMemory) {
    // SQLite gives its journal, WAL and shared-memory files the main file's mode,
    // so an owner-only main file keeps them owner-only too; the ones left from an
    // earlier run are narrowed here as well.
    makePrivateFile(config.path);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) narrowIfPresent(config.path + QLatin1String(suffix));
  }
  // NOMUTEX leaves out SQLite's own locking per connection, which is why the worker methods open a
  // second connection and do not hand this one to another thread.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.constData(), &p->db, flags, nullptr) != SQLITE_OK) p->fail(QStringLiteral("open"));
  sqlite3_extended_result_codes(p->db, 1);
  // Milliseconds. When another connection holds the lock, SQLite retries for up to 2 s before the
  // statement fails as busy.
  sqlite3_busy_timeout(p->db, 2000);
  // What is deleted is overwritten, not left in free pages: a deleted sealed
  // password or an emptied access key must not stay readable in the file.
  if (sqlite3_exec(p->db, "PRAGMA secure_delete = ON", nullptr, nullptr, nullptr) != SQLITE_OK)
    p->fail(QStringLiteral("secure_delete"));
  // New files start in the mode in which a compaction costs only the pages it gives back
  // (see compact). Asked only of an empty file: on one in use the pragma is a write.
  if (!config.inMemory && pragmaNumber(p->db, "PRAGMA page_count") == 0 &&
      sqlite3_exec(p->db, "PRAGMA auto_vacuum = INCREMENTAL", nullptr, nullptr, nullptr) != SQLITE_OK)
    p->fail(QStringLiteral("auto_vacuum"));
  // The function is known to this connection only, so it is registered at each opening. It may be
  // marked deterministic because its result depends on nothing but its argument.
  if (sqlite3_create_function_v2(p->db, "kq_fold", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                 nullptr, foldFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
    p->fail(QStringLiteral("register kq_fold"));
  return p;
}

}  // namespace

Database::Database(std::unique_ptr<Private> p) : p_(std::move(p)) {}
Database::~Database() = default;

// The Database object is made after setUp has succeeded, so no caller sees one with half-prepared
// tables. It is handed out in a shared_ptr, which shared_from_this and weak_from_this in the
// methods below depend on.
std::shared_ptr<Database> Database::open(const Config& config) {
  if (!config.inMemory && config.path.isEmpty()) throw Error(QStringLiteral("no path given"));
  auto p = openConnection(config);
  setUp(*p);
  return std::shared_ptr<Database>(new Database(std::move(p)));
}

std::shared_ptr<Database> Database::openInMemory(SchemaList classes, quint64 schemaVersion) {
  Config c;
  c.inMemory = true;
  c.classes = std::move(classes);
  c.schemaVersion = schemaVersion;
  return open(c);
}

// Returns false when there is no file to compact. Otherwise it works on a connection of its own,
// which is closed on return, and first brings the classes up to date as open does, with the same
// errors.
bool Database::compact(const Config& config) {
  if (config.inMemory || !QFileInfo(config.path).isFile()) return false;
  auto p = openConnection(config);
  setUp(*p);
  // A file kept in incremental mode gives its free pages back at the cost of those pages
  // alone; rewriting the whole of a large file at every opening cost a third of a
  // second on the way to the first screen, for nothing when it held no free page. A file
  // from an earlier build is rewritten whole once, and so put in that mode, and so is one
  // with bytes past its last page (left by a file that shrank), which only a rewrite
  // gives back.
  const qint64 pages = pragmaNumber(p->db, "PRAGMA page_count");
  const qint64 pageSize = pragmaNumber(p->db, "PRAGMA page_size");
  // With 10 pages of 4096 bytes the database ends at 40960; a file of 45056 bytes has 4096 past
  // that.
  const bool bytesPastTheEnd = QFileInfo(config.path).size() > pages * pageSize;
  if (pragmaNumber(p->db, "PRAGMA auto_vacuum") == kIncrementalVacuum && !bytesPastTheEnd) {
    p->exec(QStringLiteral("PRAGMA incremental_vacuum"));
  } else {
    // On a file that already has tables the new mode takes effect only with the VACUUM that
    // follows, so the order of the two matters.
    p->exec(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
    p->exec(QStringLiteral("VACUUM"));
  }
  return true;
}

// Reads the version without preparing the file: it is opened read-only, and no class is created or
// migrated. The result is empty when the file is missing or cannot be read as a database, and 0
// when no version was ever set.
std::optional<quint64> Database::fileSchemaVersion(const QString& path) {
  if (!QFileInfo(path).isFile()) return std::nullopt;
  sqlite3* db = nullptr;
  std::optional<quint64> out;
  // SQLite reads the file no earlier than the first statement, so a damaged one fails at the
  // prepare or step below. The handle is closed in both cases, since a failed open can leave one
  // too.
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      out = quint64(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close_v2(db);
  return out;
}

// Tells whether any encrypted property has a stored value, without needing the cipher and without
// changing the file. The first hit ends the search, as `found` makes the remaining properties be
// skipped.
bool Database::holdsSealedValues(const QString& path, const SchemaList& classes) {
  if (!QFileInfo(path).isFile()) return false;
  sqlite3* db = nullptr;
  bool found = false;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    for (const ClassSchema* c : classes) {
      for (const Property& prop : c->properties()) {
        if (!prop.encrypted || prop.isList() || found) continue;
        const QByteArray sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NOT NULL LIMIT 1")
                                   .arg(tableOf(*c), columnOf(prop))
                                   .toUtf8();
        sqlite3_stmt* st = nullptr;
        // A table the file does not have yet holds nothing.
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
          found = true;
        sqlite3_finalize(st);
      }
    }
  }
  sqlite3_close_v2(db);
  return found;
}

const Config& Database::config() const { return p_->config; }
// Holds for values sealed or opened from now on. Stored values are not sealed again, and a worker
// job that has already been started keeps the cipher from its copy of the config.
void Database::replaceCipher(std::shared_ptr<const FieldCipher> cipher) { p_->config.cipher = std::move(cipher); }
quint64 Database::schemaVersion() const { return p_->config.schemaVersion; }

const ClassSchema* Database::findClass(QStringView name) const {
  auto it = p_->classes.constFind(name.toString());
  return it == p_->classes.cend() ? nullptr : *it;
}

const ClassSchema& Database::classSchema(QStringView name) const { return p_->cls(name); }

bool Database::isInTransaction() const { return p_->inTransaction; }

// Gives 0 for a class without a commit since this object was opened. A caller can keep the number
// and compare it later to learn whether its data is out of date.
quint64 Database::changeCount(QStringView className) const { return p_->changes.value(className.toString()); }

// Runs several reads on one state of the file, so a commit by another connection in between cannot
// mix old and new. Within a write or another readTogether the work simply joins the transaction
// that is open.
void Database::readTogether(const std::function<void()>& work) const {
  if (p_->inTransaction || p_->reading) {
    work();
    return;
  }
  p_->exec(QStringLiteral("BEGIN DEFERRED"));
  p_->reading = true;
  // Ends the transaction on a throw as well. It calls SQLite directly because p_->exec could
  // throw, and this runs in a destructor.
  const auto end = qScopeGuard([this] {
    p_->reading = false;
    sqlite3_exec(p_->db, "COMMIT", nullptr, nullptr, nullptr);
  });
  work();
}

// Runs `work` as one transaction: it is committed in full, or rolled back and the error passed on.
// Transactions do not nest, so a write within a write or within readTogether throws before `work`
// is called.
void Database::write(const std::function<void()>& work) {
  if (p_->inTransaction) throw Error(QStringLiteral("a write transaction is already open on this database"));
  if (p_->reading) throw Error(QStringLiteral("a write inside a read transaction"));
  // Takes the write lock up front, so that waiting for another writer happens here and not halfway
  // through `work`. If it fails, inTransaction is still false.
  p_->exec(QStringLiteral("BEGIN IMMEDIATE"));
  p_->inTransaction = true;
  p_->dirty.clear();
  try {
    work();
    p_->exec(QStringLiteral("COMMIT"));
  } catch (...) {
    sqlite3_exec(p_->db, "ROLLBACK", nullptr, nullptr, nullptr);
    p_->inTransaction = false;
    p_->dirty.clear();
    throw;
  }
  p_->inTransaction = false;
  // A QSet has no fixed order; the names are sorted so that listeners get them in the same order
  // for the same changes.
  QStringList changedClasses(p_->dirty.begin(), p_->dirty.end());
  p_->dirty.clear();
  changedClasses.sort();
  p_->lastCommitted = changedClasses;
  for (const QString& c : changedClasses) ++p_->changes[c];
  // Comes after the counts are raised and the flag is cleared, so a listener sees the new counts.
  announce(changedClasses);
}

// Queued, so that listeners run from the event loop once the caller is done and may start a write
// themselves. With this object as context, the call is dropped if the database is destroyed first.
void Database::announce(const QStringList& classes) {
  if (classes.isEmpty()) return;
  QMetaObject::invokeMethod(
      this, [this, classes] { Q_EMIT changed(classes); }, Qt::QueuedConnection);
}

// Does a write away from the calling thread, through a second connection to the same file. `work`
// gets that second Database and must use it instead of this one. An in-memory database exists in
// its own connection alone, so there the write runs in place.
QCoro::Task<void> Database::writeOnWorker(std::function<void(Database&)> work) {
  if (p_->config.inMemory) {
    write([&] { work(*this); });
    co_return;
  }
  struct Outcome {
    QStringList changed;
    std::exception_ptr error;
  };
  // Shared between the job and this coroutine: the job fills it, and it is read after the
  // co_await.
  auto outcome = std::make_shared<Outcome>();
  const Config config = p_->config;
  // Keeps this database alive while the coroutine is suspended, as its counts and its signal are
  // used afterwards.
  auto self = shared_from_this();
  std::function<void()> job = [config, work = std::move(work), outcome] {
    try {
      auto db = Database::open(config);
      db->write([&] { work(*db); });
      outcome->changed = db->p_->lastCommitted;
    } catch (...) {
      // An exception cannot cross from the job to the waiting coroutine by itself, so it is stored
      // and thrown again after the co_await.
      outcome->error = std::current_exception();
    }
  };
  co_await runOnWorker(std::move(job));
  if (outcome->error) std::rethrow_exception(outcome->error);
  // The commit was counted on the other connection, which is gone by now. Counting and announcing
  // it here makes it look like a write of this database.
  for (const QString& c : outcome->changed) ++self->p_->changes[c];
  self->announce(outcome->changed);
}

// Works like writeOnWorker without the transaction and the announcement. Several reads in `work`
// see one state of the file only if it wraps them in readTogether.
QCoro::Task<void> Database::readOnWorker(std::function<void(Database&)> work) {
  if (p_->config.inMemory) {
    work(*this);
    co_return;
  }
  auto error = std::make_shared<std::exception_ptr>();
  const Config config = p_->config;
  std::function<void()> job = [config, work = std::move(work), error] {
    try {
      auto db = Database::open(config);
      work(*db);
    } catch (...) {
      *error = std::current_exception();
    }
  };
  co_await runOnWorker(std::move(job));
  if (*error) std::rethrow_exception(*error);
}

// ---------------------------------------------------------------------------
// Values to and from columns.

namespace {

// Turns records into rows for one call of a Database method. Linked records are stored before the
// record that names them, since their row numbers go into its columns and lists.
struct Writer {
  Database& db;
  Database::Private& p;
  // Unmanaged records whose storing has begun and not finished. Meeting one of them again means a
  // circle, which would recurse without end.
  QSet<const Object::Data*> adding = {};

  void requireWrite() const {
    if (!p.inTransaction) throw Error(QStringLiteral("writing outside a write transaction"));
  }

  // Reads a property of a record whether stored or not. A stored one holds no values of its own,
  // so it is asked through a temporary Object made over a copy of its data; in an unstored one a
  // property that was not set gives its default.
  static Value valueOf(const Object::Data& d, int i) {
    if (d.managed) return Object::fromData(std::make_shared<Object::Data>(d)).get(d.schema->properties()[size_t(i)].name);
    if (!d.given[size_t(i)]) return d.schema->properties()[size_t(i)].defaultValue;
    return d.values[size_t(i)];
  }

  Bound scalar(const ClassSchema& c, const Property& prop, const Value& v) const {
    if (v.isNull()) {
      // A primary key may be absent even when it is not optional; the unique index then treats
      // absence as one key.
      if (!prop.optional && !prop.primaryKey)
        throw Error(QStringLiteral("%1.%2 needs a value").arg(c.name(), prop.name));
      return {};
    }
    auto wrong = [&]() -> Error { return Error(QStringLiteral("wrong type of value for %1.%2").arg(c.name(), prop.name)); };
    switch (prop.type) {
      case PropertyType::Text: {
        auto s = v.text();
        if (!s) throw wrong();
        if (prop.encrypted) {
          // Without a cipher the text is stored as NULL and not in the clear.
          if (!p.config.cipher) return {};
          // The text "Class.property" goes in with the value, and Database::read passes the same
          // to open. Both sides must build it alike, so renaming a class or property also changes
          // how its sealed values are opened.
          return p.config.cipher->seal(*s, (c.name() + u'.' + prop.name).toUtf8());
        }
        return *s;
      }
      case PropertyType::Int: {
        auto x = v.integer();
        if (!x) throw wrong();
        return *x;
      }
      case PropertyType::Double: {
        auto x = v.real();
        if (!x) throw wrong();
        return *x;
      }
      case PropertyType::Bool: {
        auto x = v.boolean();
        if (!x) throw wrong();
        return qint64(*x ? 1 : 0);
      }
      case PropertyType::Timestamp: {
        auto x = v.timestamp();
        if (!x) throw wrong();
        return x->microsecondsSinceEpoch();
      }
      default: throw wrong();
    }
  }

  // The row a link points to: embedded records are always written afresh for their
  // owner; top-level records are added with update unless already in this file.
  std::optional<qint64> linkRow(const Property& prop, const Object& o) {
    if (o.isNull()) return std::nullopt;
    const ClassSchema& target = p.cls(prop.target);
    if (o.schema().name() != target.name())
      throw Error(QStringLiteral("%1 given where %2 is expected").arg(o.schema().name(), target.name()));
    if (target.isEmbedded()) return insertEmbedded(target, o);
    return storeTop(o, true);
  }

  // Stores a top-level record and returns its row. A record that is already stored here is left as
  // it is, so one that is reached by two links is written once and both get the same row. `update`
  // decides what happens when an unmanaged record has the key of a stored one: overwrite that row,
  // or throw.
  qint64 storeTop(const Object& o, bool update) {
    auto d = o.data();
    if (d->managed) {
      if (d->db.lock().get() != &db) throw Error(QStringLiteral("the %1 belongs to another database").arg(d->schema->name()));
      return d->row;
    }
    const ClassSchema& c = p.cls(d->schema->name());
    if (c.isEmbedded()) throw Error(QStringLiteral("embedded %1 can only be stored through its owner").arg(c.name()));
    if (adding.contains(d.get()))
      throw Error(QStringLiteral("unmanaged records that link to each other in a circle (%1)").arg(c.name()));
    adding.insert(d.get());
    std::optional<qint64> existing;
    if (const Property* pk = c.primaryKey()) {
      // The same ifnull expression as in the unique index, so the index serves the lookup and an
      // absent key finds the record that has none.
      const Bound key = scalar(c, *pk, valueOf(*d, c.primaryKeyIndex()));
      Stmt st(p, p.memo(&c, 1, 0, [&] {
        return QStringLiteral("SELECT _id FROM %1 WHERE ifnull(%2, x'') = ifnull(?, x'')").arg(tableOf(c), columnOf(*pk));
      }));
      st.bind(key);
      if (st.step()) existing = st.int64(0);
      if (existing && !update)
        throw Error(QStringLiteral("a %1 with this primary key is already stored").arg(c.name()));
    }
    const qint64 row = writeRow(c, *d, existing);
    adding.remove(d.get());
    // From here on the handle stands for the stored row, and its values are read from the file.
    // This comes after writeRow, which still needs the values held in memory.
    d->managed = true;
    d->db = db.weak_from_this();
    d->row = row;
    d->values.clear();
    d->given.clear();
    return row;
  }

  // Writes a new row even for a record that is stored already: giving the embedded record of one
  // owner to another makes a copy, and the handle keeps naming the old row. A new record's handle
  // is tied to the row just written.
  qint64 insertEmbedded(const ClassSchema& c, const Object& o) {
    auto d = o.data();
    const qint64 row = writeRow(c, *d, std::nullopt);
    if (!d->managed) {
      d->managed = true;
      d->db = db.weak_from_this();
      d->row = row;
      d->values.clear();
      d->given.clear();
    }
    return row;
  }

  // Writes all properties of `d` into a new row, or over `existing`.
  qint64 writeRow(const ClassSchema& c, const Object::Data& d, std::optional<qint64> existing) {
    // First all values are gathered, which also stores the linked records; the record's own row is
    // written afterwards. Reading comes before any deletion below, so a record may be given parts
    // that it already holds.
    std::vector<Bound> cols;
    std::vector<std::pair<const Property*, std::vector<Bound>>> lists;
    for (size_t i = 0; i < c.properties().size(); ++i) {
      const Property& prop = c.properties()[i];
      // The record may carry another schema object than the one this database was opened with, so
      // properties are matched by name. One the record does not know gets its default.
      const int from = d.schema->indexOf(prop.name);
      const Value v = from < 0 ? prop.defaultValue : valueOf(d, from);
      if (prop.type == PropertyType::Link) {
        auto r = linkRow(prop, v.object());
        cols.push_back(r ? Bound(*r) : Bound());
      } else if (prop.type == PropertyType::LinkList) {
        std::vector<Bound> elems;
        for (const Object& e : v.objects()) {
          if (e.isNull()) throw Error(QStringLiteral("%1.%2 cannot hold an empty link").arg(c.name(), prop.name));
          // linkRow gives nothing for a null object alone, and that was refused just above.
          elems.push_back(*linkRow(prop, e));
        }
        lists.emplace_back(&prop, std::move(elems));
      } else if (prop.type == PropertyType::TextList) {
        std::vector<Bound> elems;
        for (const auto& e : v.texts()) {
          if (!e && !prop.optionalElements)
            throw Error(QStringLiteral("%1.%2 cannot hold an absent text").arg(c.name(), prop.name));
          elems.push_back(e ? Bound(*e) : Bound());
        }
        lists.emplace_back(&prop, std::move(elems));
      } else {
        cols.push_back(scalar(c, prop, v));
      }
    }

    std::vector<std::pair<const ClassSchema*, qint64>> dropEmbedded;
    std::vector<std::pair<const ClassSchema*, qint64>> maybeOrphans;
    auto columnNames = [&c] {
      QStringList names;
      for (const Property& prop : c.properties())
        if (!prop.isList()) names << columnOf(prop);
      return names;
    };

    qint64 row = 0;
    if (existing) {
      row = *existing;
      // Must run before the update, which overwrites the links that lead to the old parts.
      collectOwned(c, row, dropEmbedded, maybeOrphans);
      if (!cols.empty()) {
        Stmt st(p, p.memo(&c, 2, 0, [&] {
          // Walks the properties in the order in which `cols` was filled, leaving out lists as
          // well, so the bindings meet their columns. For columns a and b the text is SET "a" = ?,
          // "b" = ? WHERE _id = ?, and the row is bound third.
          QStringList sets;
          for (const QString& n : columnNames()) sets << n + QStringLiteral(" = ?");
          return QStringLiteral("UPDATE %1 SET %2 WHERE _id = ?").arg(tableOf(c), sets.join(QStringLiteral(", ")));
        }));
        st.bindAll(cols).bind(row).run();
      }
    } else {
      Stmt st(p, p.memo(&c, 3, 0, [&] {
        const QStringList names = columnNames();
        QStringList marks;
        for (qsizetype i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
        // A class made of lists alone has no columns to name, and SQLite accepts no empty column
        // list.
        return names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(tableOf(c))
                               : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                     .arg(tableOf(c), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
      }));
      st.bindAll(cols).run();
      // Valid because the linked records were inserted earlier; this row is the connection's
      // latest insert.
      row = sqlite3_last_insert_rowid(p.db);
    }
    for (auto& entry : lists) {
      const auto prop = entry.first;
      const auto& elems = entry.second;
      if (existing) {
        Stmt del(p, p.memo(prop, 4, 0, [&] { return QStringLiteral("DELETE FROM %1 WHERE owner = ?").arg(listTableOf(c, *prop)); }));
        del.bind(row).run();
      }
      // Positions run from 0 without gaps here. Each element takes a new Stmt, which reuses the
      // cached statement with a fresh parameter count.
      qint64 pos = 0;
      for (const Bound& e : elems) {
        Stmt ins(p, p.memo(prop, 5, 0, [&] {
          return QStringLiteral("INSERT INTO %1 (owner, pos, value) VALUES (?, ?, ?)").arg(listTableOf(c, *prop));
        }));
        ins.bind(row).bind(pos++).bind(e).run();
      }
    }
    // The old parts go last, when the new links are in place: a keyless record that is linked
    // again is then found to be in use and stays.
    for (auto& [ec, er] : dropEmbedded) deleteRows(*ec, QStringLiteral("SELECT ?"), {er});
    // Keyless records that belonged to the replaced values would otherwise stay in the
    // file unlinked, and the file would grow at every save of the same owner.
    for (auto& [kc, kr] : maybeOrphans) dropIfOrphan(*kc, kr);
    p.dirty.insert(c.name());
    return row;
  }

  // Rows that a stored record holds through its links: embedded ones (always
  // replaced) and keyless top-level ones (removed when nothing links to them).
  void collectOwned(const ClassSchema& c, qint64 row, std::vector<std::pair<const ClassSchema*, qint64>>& embedded,
                    std::vector<std::pair<const ClassSchema*, qint64>>& keyless) {
    for (const Property& prop : c.properties()) {
      if (!prop.isLinkish()) continue;
      const ClassSchema& t = p.cls(prop.target);
      // A record with a primary key can be found on its own, so it outlives the records that link
      // to it.
      if (!t.isEmbedded() && t.primaryKey()) continue;
      auto& out = t.isEmbedded() ? embedded : keyless;
      Stmt st(p, p.memo(&prop, 6, 0, [&] {
        return prop.type == PropertyType::Link
                   ? QStringLiteral("SELECT %1 FROM %2 WHERE _id = ? AND %1 IS NOT NULL").arg(columnOf(prop), tableOf(c))
                   : QStringLiteral("SELECT value FROM %1 WHERE owner = ?").arg(listTableOf(c, prop));
      }));
      st.bind(row);
      while (st.step()) out.emplace_back(&t, st.int64(0));
    }
  }

  // Removes a keyless record nothing links to any more, and then the keyless records
  // that only it linked to (a settings record and its parts).
  void dropIfOrphan(const ClassSchema& c, qint64 row) {
    // The caller must have removed its own link already, or the record still counts as used. A row
    // listed twice does no harm, as the second round finds nothing to delete.
    if (isReferenced(c, row)) return;
    std::vector<std::pair<const ClassSchema*, qint64>> embedded;
    std::vector<std::pair<const ClassSchema*, qint64>> keyless;
    // The links are read before the row goes. The embedded ones need no handling here, since
    // deleteRows removes them itself.
    collectOwned(c, row, embedded, keyless);
    deleteRows(c, QStringLiteral("SELECT ?"), {row});
    for (auto& [kc, kr] : keyless) dropIfOrphan(*kc, kr);
  }

  // The keyless top-level records that the rows the sub-select gives link to.
  std::vector<std::pair<const ClassSchema*, qint64>> keylessParts(const ClassSchema& c, const QString& ids,
                                                                  const std::vector<Bound>& binds) {
    std::vector<std::pair<const ClassSchema*, qint64>> out;
    for (const Property& prop : c.properties()) {
      if (!prop.isLinkish()) continue;
      const ClassSchema& t = p.cls(prop.target);
      if (t.isEmbedded() || t.primaryKey()) continue;
      // Not memoized, because the text depends on the sub-select. That occurs once in the text, so
      // its bindings are given once.
      Stmt st(p, prop.type == PropertyType::Link
                     ? QStringLiteral("SELECT %1 FROM %2 WHERE _id IN (%3) AND %1 IS NOT NULL")
                           .arg(columnOf(prop), tableOf(c), ids)
                     : QStringLiteral("SELECT value FROM %1 WHERE owner IN (%2)").arg(listTableOf(c, prop), ids));
      st.bindAll(binds);
      while (st.step()) out.emplace_back(&t, st.int64(0));
    }
    return out;
  }

  // Deletes the rows and then the keyless parts only they linked: nothing reads such
  // a part without its owner, and the file would only grow.
  void deleteWithParts(const ClassSchema& c, const QString& ids, const std::vector<Bound>& binds) {
    // Gathered while the owners still exist. Whether a part is still needed can be told only after
    // they are deleted, hence the two steps.
    const auto parts = keylessParts(c, ids, binds);
    deleteRows(c, ids, binds);
    for (const auto& [kc, kr] : parts) dropIfOrphan(*kc, kr);
  }

  // Looks through the classes that can link to the target and stops at the first hit.
  bool isReferenced(const ClassSchema& target, qint64 row) {
    for (const ClassSchema* c : p.config.classes) {
      for (const Property& prop : c->properties()) {
        if (!prop.isLinkish() || prop.target != target.name()) continue;
        Stmt st(p, p.memo(&prop, 7, 0, [&] {
          return prop.type == PropertyType::Link
                     ? QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(tableOf(*c), columnOf(prop))
                     : QStringLiteral("SELECT 1 FROM %1 WHERE value = ? LIMIT 1").arg(listTableOf(*c, prop));
        }));
        st.bind(row);
        if (st.step()) return true;
      }
    }
    return false;
  }

  // Deletes the rows of `c` whose ids the sub-select gives, with their embedded
  // records; links from other records to them become empty.
  void deleteRows(const ClassSchema& c, const QString& ids, const std::vector<Bound>& binds) {
    // Embedded records are found through their owners' links, so they go first. The recursion
    // wraps the sub-select: SELECT ? becomes the column of the owner rows whose _id is in (SELECT
    // ?), and the same bindings still fit.
    for (const Property& prop : c.properties()) {
      if (!prop.isLinkish()) continue;
      const ClassSchema& t = p.cls(prop.target);
      if (!t.isEmbedded()) continue;
      if (prop.type == PropertyType::Link)
        deleteRows(t, QStringLiteral("SELECT %1 FROM %2 WHERE _id IN (%3)").arg(columnOf(prop), tableOf(c), ids), binds);
      else
        deleteRows(t, QStringLiteral("SELECT value FROM %1 WHERE owner IN (%2)").arg(listTableOf(c, prop), ids), binds);
    }
    // An embedded record is linked by its owner alone, and that link is deleted or replaced along
    // with it, so there is nothing to search for.
    if (!c.isEmbedded()) {
      for (const ClassSchema* o : p.config.classes) {
        for (const Property& prop : o->properties()) {
          if (!prop.isLinkish() || prop.target != c.name()) continue;
          const QString sql =
              prop.type == PropertyType::Link
                  ? QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %2 IN (%3)").arg(tableOf(*o), columnOf(prop), ids)
                  : QStringLiteral("DELETE FROM %1 WHERE value IN (%2)").arg(listTableOf(*o, prop), ids);
          Stmt st(p, sql);
          st.bindAll(binds).run();
          // A class that merely could hold a link is not reported as changed; one whose rows lost
          // a link is, even though its records were not deleted.
          if (sqlite3_changes(p.db) > 0) p.dirty.insert(o->name());
        }
      }
    }
    for (const Property& prop : c.properties()) {
      if (!prop.isList()) continue;
      Stmt st(p, QStringLiteral("DELETE FROM %1 WHERE owner IN (%2)").arg(listTableOf(c, prop), ids));
      st.bindAll(binds).run();
    }
    // Last, because the statements above find their rows through a sub-select that may read this
    // very table, as in deleteAll.
    Stmt st(p, QStringLiteral("DELETE FROM %1 WHERE _id IN (%2)").arg(tableOf(c), ids));
    st.bindAll(binds).run();
    p.dirty.insert(c.name());
  }
};

}  // namespace

// The returned object is the given one. After the call it is managed, so its properties are read
// from the file. Linked records are stored along with it and overwrite stored ones of the same key
// even when `update` is false, which concerns `record` alone.
Object Database::add(const Object& record, bool update) {
  Writer w{*this, *p_};
  w.requireWrite();
  if (record.isNull()) throw Error(QStringLiteral("cannot add a null record"));
  w.storeTop(record, update);
  return record;
}

void Database::remove(const Object& record) {
  Writer w{*this, *p_};
  w.requireWrite();
  auto d = record.data();
  if (!d || !d->managed || d->db.lock().get() != this) throw Error(QStringLiteral("the record is not stored in this database"));
  w.deleteWithParts(p_->cls(d->schema->name()), QStringLiteral("SELECT ?"), {d->row});
  // SQLite numbers the rows of these tables from 1, so the handle names no record from now on.
  d->row = 0;
}

void Database::deleteAll(QStringView className) {
  Writer w{*this, *p_};
  w.requireWrite();
  const ClassSchema& c = p_->cls(className);
  w.deleteWithParts(c, QStringLiteral("SELECT _id FROM %1").arg(tableOf(c)), {});
}

// Reads several text properties of all records in one query, in row order, without making an
// Object for each. The texts of a row stand in the order of `properties`. A text list gives its
// first element, and an absent text or an empty list gives an empty optional.
std::vector<Database::TextRow> Database::scanTexts(QStringView className, const QStringList& properties) const {
  const ClassSchema& c = p_->cls(className);
  QStringList cols{QStringLiteral("t._id")};
  for (const QString& name : properties) {
    const Property& prop = c.property(name);
    if (prop.encrypted) throw Error(QStringLiteral("%1.%2 is sealed and cannot be scanned").arg(c.name(), prop.name));
    if (prop.type == PropertyType::Text)
      cols << QStringLiteral("t.") + columnOf(prop);
    else if (prop.type == PropertyType::TextList)
      cols << QStringLiteral("(SELECT l.value FROM %1 AS l WHERE l.owner = t._id ORDER BY l.pos LIMIT 1)")
                  .arg(listTableOf(c, prop));
    else
      throw Error(QStringLiteral("%1.%2 is not a text").arg(c.name(), prop.name));
  }
  Stmt st(*p_, QStringLiteral("SELECT %1 FROM %2 AS t ORDER BY t._id").arg(cols.join(QStringLiteral(", ")), tableOf(c)));
  std::vector<TextRow> out;
  while (st.step()) {
    TextRow r;
    r.row = st.int64(0);
    r.texts.reserve(size_t(properties.size()));
    // Column 0 is the row number, so the properties start at 1.
    for (int i = 1; i <= properties.size(); ++i)
      r.texts.push_back(st.isNull(i) ? std::nullopt : std::optional<QString>(st.text(i)));
    out.push_back(std::move(r));
  }
  return out;
}

Results Database::all(QStringView className) { return Results(shared_from_this(), &p_->cls(className), Filter()); }

// The schema is looked up here, so an undeclared class name throws at this call and not when the
// results are read.
Results Database::where(QStringView className, const Filter& filter) {
  return Results(shared_from_this(), &p_->cls(className), filter);
}

// Makes a handle without asking the file whether the row exists. It points to the database weakly,
// so keeping a record does not keep the database open.
Object Database::managed(const ClassSchema& cls, qint64 row) {
  auto d = std::make_shared<Object::Data>();
  d->schema = &cls;
  d->managed = true;
  d->db = weak_from_this();
  d->row = row;
  return Object::fromData(std::move(d));
}

bool Database::rowExists(const ClassSchema& cls, qint64 row) const {
  Stmt st(*p_, QStringLiteral("SELECT 1 FROM %1 WHERE _id = ?").arg(tableOf(p_->cls(cls.name()))));
  st.bind(row);
  return st.step();
}

// Fetches one property from the file at each call; nothing is kept in the record. `property`
// counts in the record's own schema, so it is translated by name into the schema of this database.
Value Database::read(const Object::Data& d, int property) const {
  const ClassSchema& c = p_->cls(d.schema->name());
  const Property& prop = c.property(d.schema->properties()[size_t(property)].name);
  // managed needs a non-const object for the weak pointer it puts in the record; nothing in the
  // database changes.
  auto* self = const_cast<Database*>(this);
  if (prop.type == PropertyType::TextList || prop.type == PropertyType::LinkList) {
    Stmt st(*p_, QStringLiteral("SELECT value FROM %1 WHERE owner = ? ORDER BY pos").arg(listTableOf(c, prop)));
    st.bind(d.row);
    if (prop.type == PropertyType::TextList) {
      TextList out;
      while (st.step()) out.append(st.isNull(0) ? std::nullopt : std::optional<QString>(st.text(0)));
      return Value(out);
    }
    std::vector<qint64> rows;
    while (st.step()) rows.push_back(st.int64(0));
    ObjectList out;
    const ClassSchema& t = p_->cls(prop.target);
    for (qint64 r : rows) out.append(self->managed(t, r));
    return Value(out);
  }
  Stmt st(*p_, QStringLiteral("SELECT %1 FROM %2 WHERE _id = ?").arg(columnOf(prop), tableOf(c)));
  st.bind(d.row);
  // The row is missing, which differs from a row holding NULL: that gives an empty value below.
  if (!st.step()) throw Error(QStringLiteral("the %1 was deleted").arg(c.name()));
  if (st.isNull(0)) return {};
  switch (prop.type) {
    case PropertyType::Text:
      if (prop.encrypted) {
        // A sealed value that cannot be opened for want of a cipher reads as absent, not as an
        // error.
        if (!p_->config.cipher || st.type(0) != SQLITE_BLOB) return {};
        return Value(p_->config.cipher->open(st.blob(0), (c.name() + u'.' + prop.name).toUtf8()));
      }
      return Value(st.text(0));
    case PropertyType::Int: return Value(st.int64(0));
    case PropertyType::Double: return Value(st.real(0));
    case PropertyType::Bool: return Value(st.int64(0) != 0);
    case PropertyType::Timestamp: return Value(core::DateTime::fromMicrosecondsSinceEpoch(st.int64(0), true));
    case PropertyType::Link: {
      const qint64 r = st.int64(0);
      return Value(self->managed(p_->cls(prop.target), r));
    }
    default: return {};
  }
}

// Replaces one property of a stored record. The order matters when it holds embedded records: note
// the old rows, write the new ones, delete the old ones. An embedded record that is assigned back
// to its owner is so copied from its old row before that goes.
void Database::writeProperty(const Object::Data& d, int property, const Value& v) {
  Writer w{*this, *p_};
  w.requireWrite();
  const ClassSchema& c = p_->cls(d.schema->name());
  const Property& prop = c.property(d.schema->properties()[size_t(property)].name);
  // Links and handles use the row number, but add finds existing records by key, so a key stays
  // fixed once stored.
  if (prop.primaryKey) throw Error(QStringLiteral("the primary key %1.%2 cannot be changed").arg(c.name(), prop.name));
  // An UPDATE of a missing row would change nothing without an error, and a list would gain
  // elements without an owner.
  if (!rowExists(c, d.row)) throw Error(QStringLiteral("the %1 was deleted").arg(c.name()));
  std::vector<std::pair<const ClassSchema*, qint64>> embedded;
  if (prop.isLinkish() && p_->cls(prop.target).isEmbedded()) {
    const QString sql = prop.type == PropertyType::Link
                            ? QStringLiteral("SELECT %1 FROM %2 WHERE _id = ? AND %1 IS NOT NULL").arg(columnOf(prop), tableOf(c))
                            : QStringLiteral("SELECT value FROM %1 WHERE owner = ?").arg(listTableOf(c, prop));
    Stmt st(*p_, sql);
    st.bind(d.row);
    while (st.step()) embedded.emplace_back(&p_->cls(prop.target), st.int64(0));
  }
  if (prop.type == PropertyType::Link) {
    auto r = w.linkRow(prop, v.object());
    Stmt st(*p_, QStringLiteral("UPDATE %1 SET %2 = ? WHERE _id = ?").arg(tableOf(c), columnOf(prop)));
    st.bind(r ? Bound(*r) : Bound()).bind(d.row).run();
  } else if (prop.isList()) {
    {
      // The list is emptied and written again, so appendElement starts at position 0. The records
      // in `v` are handles whose own rows are still there.
      Stmt del(*p_, QStringLiteral("DELETE FROM %1 WHERE owner = ?").arg(listTableOf(c, prop)));
      del.bind(d.row).run();
    }
    if (prop.type == PropertyType::TextList) {
      for (const auto& e : v.texts()) appendElement(d, property, Value(e));
    } else {
      for (const Object& e : v.objects()) appendElement(d, property, Value(e));
    }
  } else {
    Stmt st(*p_, QStringLiteral("UPDATE %1 SET %2 = ? WHERE _id = ?").arg(tableOf(c), columnOf(prop)));
    st.bind(w.scalar(c, prop, v)).bind(d.row).run();
  }
  for (auto& [ec, er] : embedded) w.deleteRows(*ec, QStringLiteral("SELECT ?"), {er});
  p_->dirty.insert(c.name());
}

// Adds one element behind the last and leaves the others alone, so appending does not rewrite the
// list. writeProperty also uses it to fill a list again.
void Database::appendElement(const Object::Data& d, int property, const Value& element) {
  Writer w{*this, *p_};
  w.requireWrite();
  const ClassSchema& c = p_->cls(d.schema->name());
  const Property& prop = c.property(d.schema->properties()[size_t(property)].name);
  Bound e;
  if (prop.type == PropertyType::TextList) {
    auto s = element.text();
    if (!s && !prop.optionalElements) throw Error(QStringLiteral("%1.%2 cannot hold an absent text").arg(c.name(), prop.name));
    if (s) e = *s;
  } else {
    auto r = w.linkRow(prop, element.object());
    if (!r) throw Error(QStringLiteral("%1.%2 cannot hold an empty link").arg(c.name(), prop.name));
    e = *r;
  }
  // With positions 0, 1 and 2 the next is 3; in an empty list max is NULL and ifnull gives 0.
  // Deleting a linked record can leave gaps, as 0 and 2, and the next is 3 again; readers depend
  // on the order, not on the numbers being dense. The owner is bound twice, for the row and for
  // the sub-select.
  Stmt st(*p_, QStringLiteral("INSERT INTO %1 (owner, pos, value) VALUES (?, (SELECT ifnull(max(pos) + 1, 0) FROM %1 "
                              "WHERE owner = ?), ?)")
                   .arg(listTableOf(c, prop)));
  st.bind(d.row).bind(d.row).bind(e).run();
  p_->dirty.insert(c.name());
}

// ---------------------------------------------------------------------------
// Queries.

namespace {

// Turns a Filter into the text of a WHERE clause, in which the class table is called t, and
// collects the values for its parameters. The caller binds `binds` before any further parameters.
struct Compiler {
  const Database::Private& p;
  const ClassSchema& c;
  // Must grow in the order in which the question marks appear in the finished text, since Stmt
  // binds by position.
  std::vector<Bound> binds;

  // Converts a value to the form in which Writer::scalar stores it, so that the two compare equal:
  // a Bool as 0 or 1, a Timestamp in microseconds, a link as a row number. A record that is not
  // stored has no row to compare with and is refused.
  Bound bindable(const Property& prop, const Value& v) {
    if (prop.encrypted) throw Error(QStringLiteral("%1.%2 is sealed and cannot be queried").arg(c.name(), prop.name));
    if (v.isNull()) return {};
    if (prop.isLinkish()) {
      Object o = v.object();
      auto d = o.data();
      if (!d || !d->managed) throw Error(QStringLiteral("a query on %1.%2 needs a stored record").arg(c.name(), prop.name));
      return d->row;
    }
    switch (prop.type) {
      case PropertyType::Text:
      case PropertyType::TextList:
        if (auto s = v.text()) return *s;
        break;
      case PropertyType::Int:
        if (auto x = v.integer()) return *x;
        break;
      case PropertyType::Double:
        if (auto x = v.real()) return *x;
        break;
      case PropertyType::Bool:
        if (auto x = v.boolean()) return qint64(*x);
        break;
      case PropertyType::Timestamp:
        if (auto x = v.timestamp()) return x->microsecondsSinceEpoch();
        break;
      default: break;
    }
    throw Error(QStringLiteral("wrong type of value in a query on %1.%2").arg(c.name(), prop.name));
  }

  const Property& scalarProp(const QString& name) {
    const Property& prop = c.property(name);
    if (prop.isList()) throw Error(QStringLiteral("%1.%2 is a list").arg(c.name(), name));
    return prop;
  }

  QString compile(const Filter& f) {
    using Op = Filter::Op;
    switch (f.op()) {
      case Op::All: return QStringLiteral("1");
      case Op::And:
      case Op::Or: {
        // Compiled in two statements on purpose: the evaluation order of function arguments is not
        // fixed, and the values of the left side must come before those of the right.
        const QString a = compile(f.children()[0]);
        const QString b = compile(f.children()[1]);
        return QStringLiteral("(%1 %2 %3)").arg(a, f.op() == Op::And ? QStringLiteral("AND") : QStringLiteral("OR"), b);
      }
      // Follows SQL's rule for NULL: with Not around "age < 5", a record without an age is left
      // out too, as both the comparison and its negation are NULL.
      case Op::Not: return QStringLiteral("NOT (%1)").arg(compile(f.children()[0]));
      case Op::IsNull:
      case Op::NotNull: {
        const Property& prop = scalarProp(f.property());
        return QStringLiteral("t.%1 IS %2NULL").arg(columnOf(prop), f.op() == Op::NotNull ? QStringLiteral("NOT ") : QString());
      }
      case Op::Eq:
      case Op::Ne:
      case Op::Lt:
      case Op::Le:
      case Op::Gt:
      case Op::Ge: {
        const Property& prop = scalarProp(f.property());
        binds.push_back(bindable(prop, f.value()));
        // Indexed by the distance from Eq, so the order must be that of the enumerators: Lt is 2
        // away and gives "<". IS and IS NOT treat NULL as a value, so Eq with a null value finds
        // absent ones, and Ne 5 finds records without a value as well.
        static const char* ops[] = {"IS", "IS NOT", "<", "<=", ">", ">="};
        return QStringLiteral("t.%1 %2 ?").arg(columnOf(prop), QLatin1String(ops[int(f.op()) - int(Op::Eq)]));
      }
      case Op::In: {
        const Property& prop = scalarProp(f.property());
        // An empty set matches no record, so the condition is the constant false.
        if (f.values().empty()) return QStringLiteral("0");
        QStringList marks;
        for (const Value& v : f.values()) {
          binds.push_back(bindable(prop, v));
          marks << QStringLiteral("?");
        }
        return QStringLiteral("t.%1 IN (%2)").arg(columnOf(prop), marks.join(QStringLiteral(", ")));
      }
      case Op::ListContains: {
        const Property& prop = c.property(f.property());
        if (!prop.isList()) throw Error(QStringLiteral("%1.%2 is not a list").arg(c.name(), prop.name));
        binds.push_back(bindable(prop, f.value()));
        return QStringLiteral("EXISTS (SELECT 1 FROM %1 AS l WHERE l.owner = t._id AND l.value = ?)").arg(listTableOf(c, prop));
      }
      case Op::Contains:
      case Op::BeginsWith:
      case Op::EndsWith:
      case Op::TextEquals: {
        const Property& prop = scalarProp(f.property());
        if (prop.type != PropertyType::Text) throw Error(QStringLiteral("%1.%2 is not a text").arg(c.name(), prop.name));
        // Called for its check alone, which refuses encrypted properties; the empty result is not
        // used.
        bindable(prop, {});
        const QString needle = f.value().text().value_or(QString());
        const QString col = QStringLiteral("t.") + columnOf(prop);
        if (f.caseMode() == Case::Insensitive) {
          // Both sides are folded, the column by kq_fold. Escaping comes before the wildcards are
          // added, so that those stay active: Contains with "50%" gives the pattern "%50\%%".
          // TextEquals adds none and so compares the whole text.
          const QString e = escapeLike(needle.toCaseFolded());
          QString pattern = e;
          if (f.op() == Op::Contains) pattern = u'%' + e + u'%';
          else if (f.op() == Op::BeginsWith) pattern = e + u'%';
          else if (f.op() == Op::EndsWith) pattern = u'%' + e;
          binds.push_back(pattern);
          return QStringLiteral("kq_fold(%1) LIKE ? ESCAPE '\\'").arg(col);
        }
        if (f.op() == Op::TextEquals) {
          binds.push_back(needle);
          return col + QStringLiteral(" = ?");
        }
        // An empty search text is part of any text that is present. It is settled here because
        // substr with a length of 0 would return the whole text and compare it with the empty one.
        if (needle.isEmpty()) return col + QStringLiteral(" IS NOT NULL");
        if (f.op() == Op::Contains) {
          binds.push_back(needle);
          return QStringLiteral("instr(%1, ?) > 0").arg(col);
        }
        if (f.op() == Op::BeginsWith) {
          // instr gives the position of the first match counted from 1, so 1 means the text starts
          // with it.
          binds.push_back(needle);
          return QStringLiteral("instr(%1, ?) = 1").arg(col);
        }
        // SQLite's substr counts characters, while QString counts UTF-16 units. A text of one
        // letter and one emoji has 3 units but 2 characters, so 2 is bound and the last two
        // characters are compared. The length comes first, as in the text.
        binds.push_back(qint64(needle.toUcs4().size()));
        binds.push_back(needle);
        return QStringLiteral("substr(%1, -?) = ?").arg(col);
      }
    }
    return QStringLiteral("1");
  }
};

}  // namespace

qint64 Database::count(const ClassSchema& cls, const Filter& f) const {
  const ClassSchema& c = p_->cls(cls.name());
  Compiler comp{*p_, c, {}};
  const QString where = comp.compile(f);
  Stmt st(*p_, QStringLiteral("SELECT count(*) FROM %1 AS t WHERE %2").arg(tableOf(c), where));
  st.bindAll(comp.binds);
  return st.step() ? st.int64(0) : 0;
}

// Returns the row numbers of the matching records, sorted and cut to a window. Lists and encrypted
// properties cannot be sort keys: a list has no column, and sealed bytes do not follow the order
// of their texts.
std::vector<qint64> Database::rows(const ClassSchema& cls, const Filter& f, const std::vector<SortKey>& sort, qint64 skip,
                                   qint64 take) const {
  const ClassSchema& c = p_->cls(cls.name());
  Compiler comp{*p_, c, {}};
  const QString where = comp.compile(f);
  QStringList order;
  for (const SortKey& k : sort) {
    const Property& prop = comp.scalarProp(k.property);
    if (prop.encrypted) throw Error(QStringLiteral("%1.%2 is sealed and cannot be sorted").arg(c.name(), prop.name));
    order << QStringLiteral("t.%1 %2").arg(columnOf(prop), k.ascending ? QStringLiteral("ASC") : QStringLiteral("DESC"));
  }
  // The row number breaks ties. Without it, records with equal keys could change places between
  // two calls, and reading page by page could repeat or miss one.
  order << QStringLiteral("t._id");
  Stmt st(*p_, QStringLiteral("SELECT t._id FROM %1 AS t WHERE %2 ORDER BY %3 LIMIT ? OFFSET ?")
                   .arg(tableOf(c), where, order.join(QStringLiteral(", "))));
  // The window is bound after the filter's values. For skip 20 and take 10, LIMIT gets 10 and
  // OFFSET 20. A negative take becomes -1, which SQLite reads as no limit, and a negative skip
  // becomes 0.
  st.bindAll(comp.binds).bind(take < 0 ? qint64(-1) : take).bind(qMax<qint64>(0, skip));
  std::vector<qint64> out;
  while (st.step()) out.push_back(st.int64(0));
  return out;
}

}  // namespace object_db
