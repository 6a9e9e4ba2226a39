/*
 * Opens, reads, writes and clears the local database files, one handle per area. createDatabases
 * has to run first, because a handle that is not set makes its use throw. Small writes are
 * transactions on the calling thread; larger ones go into a per-file FileWrites queue that one
 * coroutine drains on a worker, and callers can await its settling. User saves and contact
 * deletions join their queue when it is busy, so that older data cannot land after them.
 * Voicemails are read and saved on a worker without such a queue, and followers get a fresh list
 * after a change.
 */
#include "app_storage/app_storage.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QStandardPaths>

#include <algorithm>

#include <coroutine>
#include <deque>

#include "core/coro/lifetime.h"
#include "core/time/clock.h"
#include <QUuid>

#include "app_storage/realm_storage/app_sync_status/app_sync_status.h"
#include "app_storage/realm_storage/calls/call_storage/call_storage.h"
#include "app_storage/realm_storage/calls/queue_call_storage/queue_call_storage.h"
#include "app_storage/realm_storage/campaigns/campaign_storage.h"
#include "app_storage/realm_storage/campaigns/models/r_campaign.h"
#include "app_storage/realm_storage/company/company_storage.h"
#include "app_storage/realm_storage/contacts/contact_storage.h"
#include "app_storage/realm_storage/notes/note_storage.h"
#include "app_storage/realm_storage/teammates/teammate_storage.h"
#include "app_storage/realm_storage/teams/team_storage.h"
#include "app_storage/realm_storage/users/user_storage.h"
#include "app_storage/realm_storage/voicemails/voicemail_storage.h"
#include "app_storage/storage_console.h"
#include "platform/object_db/worker.h"

namespace app_storage {

using object_db::Database;

namespace {
// While set, it takes precedence over the static storage in instance(). Only ScopedInstance
// changes it.
AppStorage* overrideInstance = nullptr;

// The secure-storage service and entry of the user file's key.
const QString kKeyService = QStringLiteral("Kestrelio");
// The same text names the key's entry in the secure storage and, through databaseFilePath, the
// file that loadKey examines for sealed values. With another name here an already stored key would
// not be found.
const QString kUserKeyName = QStringLiteral("kq_user.realm");

// When an opener yields null, an empty in-memory database with the same classes and version takes
// its place. The program can go on reading and writing that area, but what it stores there ends
// with the process.
std::shared_ptr<Database> orSubstitute(std::shared_ptr<Database> db, const DatabaseFileSpec& spec) {
  return db ? db : AppStorage::createEmptyRealm(spec.classes(), spec.schemaVersion);
}

// The key as it arrives from the secure storage, awaited for a bounded time.
struct KeyWait {
  // Stays empty until loadKey has finished, whether it succeeded or failed. That is how
  // createDatabases tells a secure storage that did not answer in time from one that answered with
  // an error.
  std::optional<secure_storage::KeyRead> result;
  // The suspended start-up, or null when nobody waits: before the wait, after it, or when the key
  // came early.
  std::coroutine_handle<> waiter;
  core::time::Timer limit;
  void wake() {
    limit.cancel();
    // The handle is taken out before it is resumed, so the key and the time limit cannot both
    // resume the same coroutine. If the limit wins, the later wake() finds null and does nothing.
    if (auto h = std::exchange(waiter, {})) h.resume();
  }
};

// Suspends until loadKey has an answer or the bound passes, whichever comes first; both go through
// KeyWait::wake. It does not say which one it was, so the caller looks at the result afterwards.
struct KeyWaitAwaiter {
  std::shared_ptr<KeyWait> state;
  core::time::Millis bound;
  bool await_ready() const noexcept { return state->result.has_value(); }
  void await_suspend(std::coroutine_handle<> h) {
    state->waiter = h;
    state->limit = core::time::singleShot(bound, nullptr, [s = state] { s->wake(); });
  }
  void await_resume() const noexcept {}
  // A start-up abandoned while it waits must not be resumed by the key or the limit.
  ~KeyWaitAwaiter() {
    state->waiter = {};
    state->limit.cancel();
  }
};

// Runs detached and may outlast createDatabases when the time limit has passed. The arguments are
// therefore taken by value, so that the coroutine frame holds them, and the wait state is shared.
// A thrown std::exception is turned into a Failed result, so the start-up is woken at once instead
// of sitting out its limit.
QCoro::Task<> loadKey(std::shared_ptr<KeyWait> state, std::shared_ptr<secure_storage::KeyStore> store, QString userFile,
                      object_db::SchemaList userClasses) {
  secure_storage::KeyRead read;
  try {
    auto task = secure_storage::loadOrCreateKey(*store, kUserKeyName, object_db::FieldCipher::kKeyBytes, [userFile, userClasses] {
      // A lost key, not a first start: what was sealed under it cannot be read again.
      if (Database::holdsSealedValues(userFile, userClasses))
        console::print(QStringLiteral("[AppStorage] The key of the user file is missing from the secure storage "
                                      "while the file holds sealed values; they cannot be read and a new key is made"));
    });
    read = co_await std::move(task);
  } catch (const std::exception& e) {
    read = secure_storage::KeyRead{secure_storage::KeyRead::Status::Failed, {}, QString::fromUtf8(e.what())};
  }
  if (read.status != secure_storage::KeyRead::Status::Found)
    console::print(QStringLiteral("[AppStorage] Secure storage unavailable, passwords will not be stored: ") + read.error);
  // The result has to be in place before wake(), which resumes the start-up directly, and that
  // reads the result as its next step.
  state->result = std::move(read);
  state->wake();
}

void reportCreateFailure(const std::exception& e) {
  console::print(QStringLiteral("[AppStorage] Error creating databases: ") + QString::fromUtf8(e.what()));
  console::print(QStringLiteral("[AppStorage] Stack trace: ") + console::stackTrace());
}
}  // namespace

AppStorage::AppStorage() = default;
AppStorage::~AppStorage() = default;

AppStorage& AppStorage::instance() {
  if (overrideInstance) return *overrideInstance;
  static AppStorage storage;
  return storage;
}

// Scopes nest: each one remembers the storage it found and puts it back, so they have to end in
// the reverse order of their making. The storage is not owned and must outlive the scope.
AppStorage::ScopedInstance::ScopedInstance(AppStorage& storage) : previous_(overrideInstance) {
  overrideInstance = &storage;
}
AppStorage::ScopedInstance::~ScopedInstance() { overrideInstance = previous_; }

// Turns the use of a file that is not open yet into an object_db::Error that names the file, in
// place of a null dereference.
Database& AppStorage::handle(const std::shared_ptr<Database>& h, const char* name) {
  if (!h) throw object_db::Error(QStringLiteral("the %1 database is not initialised").arg(QLatin1String(name)));
  return *h;
}

std::shared_ptr<Database> AppStorage::createEmptyRealm(const object_db::SchemaList& classes, quint64 schemaVersion) {
  return Database::openInMemory(classes, schemaVersion);
}

// An opener that yields null costs only persistence for that file, as orSubstitute steps in. A
// missing support folder, an exception from an opener and a failure in the seeding or counting do
// reach the caller, so a return without an exception means that all the handles are set.
QCoro::Task<void> AppStorage::createDatabases() {
  QString path;
  try {
    // Made anew on each call; when the sync-status file is empty, the records seeded at the end
    // are built from it.
    storageSessionId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (path.isEmpty()) throw object_db::Error(QStringLiteral("the platform gives no application-support folder"));
    applicationSupportPath_ = path;
  } catch (const std::exception& e) {
    reportCreateFailure(e);
    throw;
  }

  // The user file keeps the SIP passwords sealed under a key from the secure storage;
  // without the key they are not written at all. The key is asked for first and
  // awaited last, for a bounded time: the other files do not need it.
  if (!keyStore_) keyStore_ = std::make_shared<secure_storage::KeychainKeyStore>(kKeyService);
  auto keyWait = std::make_shared<KeyWait>();
  // Only the class list is wanted here, to look for sealed values in the file, so the spec is made
  // without a cipher.
  core::spawn(loadKey(keyWait, keyStore_, databaseFilePath(path, kUserKeyName), UserStorage::spec(nullptr).classes()),
              "AppStorage key");

  // Every file opens on a worker of its own at once (a task runs to its first wait as it
  // is made); they are taken in the same order as before. The filled files (contacts
  // compacted, calls) no longer wait for each other, nor the small ones for them. The
  // user file waits for its key, which the others do not need.
  struct File {
    // Refers to the member handle, so assigning through it makes the database visible to the
    // accessors. The spec is kept beside it for building the substitute should the opening yield
    // null.
    std::shared_ptr<Database>& into;
    QCoro::Task<std::shared_ptr<Database>> opening;
    DatabaseFileSpec spec;
  };
  File beforeKey[] = {
      {syncStatusRealm_, AppSyncStatus::createAppSyncStatusDatabase(path), AppSyncStatus::spec()},
      {syncOffsetRealm_, AppSyncOffset::createAppSyncOffsetDatabase(path), AppSyncOffset::spec()},
      {companyRealm_, CompanyStorage::createCompanyDatabase(path), CompanyStorage::spec()},
      {contactsRealm_, ContactStorage::createContactDatabase(path), ContactStorage::spec()}};
  // Started here although they are awaited after the user file: they open while the key is still
  // being fetched, and a slow secure storage does not add to their time.
  File afterUser[] = {
      {callsRealm_, CallStorage::createCallDatabase(path), CallStorage::spec()},
      {queueCallsRealm_, QueueCallStorage::createQueueCallDatabase(path), QueueCallStorage::spec()},
      {teammatesRealm_, TeammateStorage::createTeammateDatabase(path), TeammateStorage::spec()},
      {voicemailsRealm_, VoicemailStorage::createTeammateDatabase(path), VoicemailStorage::spec()},
      {notesRealm_, NoteStorage::createNoteDatabase(path), NoteStorage::spec()},
      {teamsRealm_, TeamStorage::createTeamDatabase(path), TeamStorage::spec()},
      {campaignsRealm_, CampaignStorage::createCampaignDatabase(path), CampaignStorage::spec()},
      {userPhoneNumbersRealm_, UserStorage::createUserPhoneNumbersDatabase(path), UserStorage::phoneNumbersSpec()}};
  // Awaiting in turn does not put the openings in a row, since they are all under way. If four of
  // them take 30, 200, 50 and 20 ms, the loop ends after about 200 ms, not 300.
  for (File& f : beforeKey) {
    auto db = co_await std::move(f.opening);
    f.into = orSubstitute(std::move(db), f.spec);
  }
  // Skipped when the key arrived while the files were opening. Leaving this block destroys the
  // awaiter, which forgets the waiter and cancels the timer, so a key that comes after the limit
  // only fills the result.
  if (!keyWait->result) {
    KeyWaitAwaiter untilKeyOrLimit{keyWait, secureStorageTimeout_};
    co_await untilKeyOrLimit;
  }
  std::shared_ptr<const object_db::FieldCipher> cipher;
  // Three cases: no result means that the limit passed, Found gives a cipher, and another status
  // was already reported by loadKey. In the first and the last the cipher stays null and the user
  // file is opened without one.
  if (!keyWait->result) {
    console::print(QStringLiteral("[AppStorage] Secure storage did not answer within %1 ms, passwords will not be "
                                  "stored or read this time")
                       .arg(secureStorageTimeout_.count()));
  } else if (keyWait->result->status == secure_storage::KeyRead::Status::Found) {
    cipher = std::make_shared<object_db::FieldCipher>(keyWait->result->value);
  }
  userRealm_ = orSubstitute(co_await UserStorage::createUserDatabase(path, cipher), UserStorage::spec(cipher));
  for (File& f : afterUser) {
    auto db = co_await std::move(f.opening);
    f.into = orSubstitute(std::move(db), f.spec);
  }

  // The seeding and the counts read and write the files too: on a worker, after which
  // the handles are used from this thread only.
  std::exception_ptr failure;
  // The local is captured by reference, which holds because the worker run is awaited before this
  // frame goes on. The exception is stored on the worker and rethrown after the await, so the
  // caller of createDatabases receives it.
  std::function<void()> seedAndCount = [this, &failure] {
    try {
      // The sync-status file alone decides; the offset file is never seeded on its own.
      if (checkIfSyncStatusIsEmpty()) {
        initSyncStatus(RSyncStatus(storageSessionId_));
        initSyncOffset(RSyncOffset(storageSessionId_));
      }
      console::print(QStringLiteral("******************** [AppStorage] All databases created successfully  ***********************"));
      console::print(QStringLiteral("Contacts: %1").arg(getContacts().count()));
      console::print(QStringLiteral("Calls: %1").arg(getCalls().count()));
      console::print(QStringLiteral("QueueCalls: %1").arg(getQueueCalls().count()));
      console::print(QStringLiteral("Teammates: %1").arg(getTeammates().count()));
      console::print(QString(43, u'*'));
    } catch (const std::exception& e) {
      reportCreateFailure(e);
      failure = std::current_exception();
    }
  };
  co_await object_db::runOnWorker(std::move(seedAndCount));
  if (failure) std::rethrow_exception(failure);
}

// Deletes in each file directly, then once more behind the writes still queued. Each file has its
// own transaction and nothing spans them: if the fifth file fails, the first four stay cleared and
// the answer is false.
bool AppStorage::clearAllRealmDatabases() {
  try {
    // The sync records are reset, not deleted, so they keep their ids and later saves find a
    // record to merge with.
    resetSyncStatus();
    resetSyncOffset();
    // Every class of the user file goes: the previous user's SIP credentials, phone
    // numbers and settings must not outlive the switch to another user.
    userRealm().write([&] {
      for (const auto* c : userRealm().config().classes) userRealm().deleteAll(c->name());
    });
    const std::pair<Database*, const char*> mains[] = {
        {&companyRealm(), "RCompany"},   {&contactsRealm(), "RContact"},   {&teammatesRealm(), "RTeammate"},
        {&callsRealm(), "RCall"},        {&queueCallsRealm(), "RQueueCall"}, {&voicemailsRealm(), "RVoicemail"},
        {&notesRealm(), "RNote"},        {&teamsRealm(), "RTeam"},         {&userPhoneNumbersRealm(), "RUserPhoneNumbers"},
        {&campaignsRealm(), "RCampaign"}};
    // The copies in the capture list are needed because a lambda could not capture structured
    // bindings directly before C++20.
    for (const auto& [db, cls] : mains) db->write([db = db, cls = cls] { db->deleteAll(QString::fromLatin1(cls)); });
    // A write still queued for a worker would bring the cleared records back once it
    // lands: the same deletion goes behind it (writes given later come after that).
    const auto clearBehind = [](std::shared_ptr<FileWrites>& writes, const QString& what, Database& db, QStringList classes) {
      // With nothing queued, the direct deletion above was already the last write to the file.
      if (!writesPending(writes)) return;
      enqueueWrite(writes, what, db, [classes](Database& worker) {
        for (const QString& c : classes) worker.deleteAll(c);
      });
    };
    // The names are copied as strings, so the queued job does not depend on the configuration of
    // this handle when it runs.
    QStringList userClasses;
    for (const auto* c : userRealm().config().classes) userClasses << c->name();
    // These are the files that are written through a FileWrites queue.
    clearBehind(userWrites_, QStringLiteral("user"), userRealm(), userClasses);
    clearBehind(contactWrites_, QStringLiteral("contacts"), contactsRealm(), {QStringLiteral("RContact")});
    clearBehind(teammateWrites_, QStringLiteral("teammates"), teammatesRealm(), {QStringLiteral("RTeammate")});
    clearBehind(callWrites_, QStringLiteral("calls"), callsRealm(), {QStringLiteral("RCall")});
    clearBehind(queueCallWrites_, QStringLiteral("queue calls"), queueCallsRealm(), {QStringLiteral("RQueueCall")});
    console::print(QStringLiteral("******************** After resetting ***********************"));
    console::print(QStringLiteral("Contacts: %1, Calls: %2, QueueCalls: %3, Teammates: %4")
                       .arg(getContacts().count())
                       .arg(getCalls().count())
                       .arg(getQueueCalls().count())
                       .arg(getTeammates().count()));
    console::print(QString(60, u'*'));
    return true;
  } catch (const std::exception& e) {
    console::print(QStringLiteral("Error in deleting all local the data."));
    console::print(QString::fromUtf8(e.what()));
    return false;
  }
}

// Deletes the records with sealed properties, empties the voicemail access keys, then replaces the
// key of the user file. A failure in the first two steps is printed and does not keep the later
// ones from running, and the two run before the first suspension.
QCoro::Task<void> AppStorage::forgetSecrets() {
  try {
    Database& db = userRealm();
    db.write([&] {
      for (const object_db::ClassSchema* c : db.config().classes) {
        const auto& props = c->properties();
        // A single encrypted property is enough for all records of its class to go, including
        // their unsealed properties.
        if (std::any_of(props.begin(), props.end(), [](const object_db::Property& p) { return p.encrypted; }))
          db.deleteAll(c->name());
      }
    });
  } catch (const std::exception& e) {
    console::print(QStringLiteral("[AppStorage] The sealed credentials could not be deleted: ") + QString::fromUtf8(e.what()));
  }
  try {
    Database& db = voicemailsRealm();
    db.write([&] {
      // The voicemails themselves stay; only those that have an access key are written.
      for (RVoicemail v : getVoicemails().list())
        if (v.accessKey()) v.setAccessKey(std::nullopt);
    });
  } catch (const std::exception& e) {
    console::print(QStringLiteral("[AppStorage] The voicemail access keys could not be deleted: ") + QString::fromUtf8(e.what()));
  }
  // Without a key store or a user file there is no key to replace.
  if (!keyStore_ || !userRealm_) co_return;
  // Held while the secure storage is asked: the storage may be replaced meanwhile.
  std::shared_ptr<secure_storage::KeyStore> keys = keyStore_;
  std::shared_ptr<Database> user = userRealm_;
  const QString removed = co_await keys->remove(kUserKeyName);
  // The returned text is empty on success. On failure the old key is still stored, so the open
  // file keeps its present cipher and the two go on matching.
  if (!removed.isEmpty()) {
    console::print(QStringLiteral("[AppStorage] The key of the user file could not be removed: ") + removed);
    co_return;
  }
  // A new key is made at once, so that passwords saved later in this process can be sealed without
  // a restart.
  auto fresh = secure_storage::loadOrCreateKey(*keys, kUserKeyName, object_db::FieldCipher::kKeyBytes);
  const secure_storage::KeyRead read = co_await std::move(fresh);
  if (read.status == secure_storage::KeyRead::Status::Found) {
    user->replaceCipher(std::make_shared<object_db::FieldCipher>(read.value));
  } else {
    // The removed key must not go on sealing new values, since nothing could open them after a
    // restart. Without a cipher the passwords are not stored.
    user->replaceCipher(nullptr);
    console::print(QStringLiteral("[AppStorage] Secure storage unavailable, passwords will not be stored: ") + read.error);
  }
}

// ---------------------------------------------------------------------------
// Sync status and sync offset.

bool AppStorage::checkIfSyncStatusIsEmpty() const {
  return syncStatusRealm().all(RSyncStatus::schema().name()).isEmpty();
}

void AppStorage::initSyncStatus(const RSyncStatus& status) {
  syncStatusRealm().write([&] { syncStatusRealm().add(status.object()); });
}

void AppStorage::initSyncOffset(const RSyncOffset& offset) {
  syncOffsetRealm().write([&] { syncOffsetRealm().add(offset.object()); });
}

std::optional<RSyncStatus> AppStorage::getSyncStatus() const {
  auto first = syncStatusRealm().all(RSyncStatus::schema().name()).firstOrNone();
  return first ? std::optional<RSyncStatus>(RSyncStatus(*first)) : std::nullopt;
}

std::optional<RSyncOffset> AppStorage::getSyncOffset() const {
  auto first = syncOffsetRealm().all(RSyncOffset::schema().name()).firstOrNone();
  return first ? std::optional<RSyncOffset>(RSyncOffset(*first)) : std::nullopt;
}

void AppStorage::saveSyncStatus(const RSyncStatus& given) {
  Database& db = syncStatusRealm();
  // The stored record is read inside the transaction, so the merge starts from the state that the
  // add then replaces.
  db.write([&] {
    const auto stored = getSyncStatus();
    if (!stored) {
      // A file without its record takes the given one as it is.
      db.add(given.copyWith().object());
      return;
    }
    // An area the caller says nothing about keeps its stored time: taking the time of
    // the save would mark areas as synchronised that were not.
    RSyncStatus::Changes merged{RSyncStatus::overlay(given.fields(), stored->fields()), stored->id()};
    // The merged copy takes the stored id, so a caller whose record carries another id still
    // updates the existing record and does not add a second one.
    db.add(given.copyWith(merged).object());
  });
}

// Merges like saveSyncStatus, field by field: a given record with an offset of 200 and no
// last-sync time moves the offset to 200 and keeps the stored time. With no stored record the
// given one is taken as it is.
void AppStorage::saveSyncOffset(const RSyncOffset& given) {
  Database& db = syncOffsetRealm();
  db.write([&] {
    const auto stored = getSyncOffset();
    if (!stored) {
      db.add(given.copyWith().object());
      return;
    }
    RSyncOffset::Changes merged;
    merged.id = stored->id();
    merged.contactOffset = given.contactOffset() ? given.contactOffset() : stored->contactOffset();
    merged.contactLastSync = given.contactLastSync() ? given.contactLastSync() : stored->contactLastSync();
    db.add(given.copyWith(merged).object());
  });
}

// Does nothing without a stored record. Flags go to false, but the times are set to the present
// moment rather than emptied: saveSyncStatus reads an empty field as nothing said and would fill
// in the old time. An area not named here keeps what it has.
void AppStorage::resetSyncStatus() {
  const auto stored = getSyncStatus();
  if (!stored) return;
  RSyncStatus::Changes reset;
  reset.id = stored->id();
  reset.isContactSyncedOnce = reset.isTeammateSyncedOnce = reset.isCallSyncedOnce = false;
  reset.isQueueCallSyncedOnce = reset.isVoicemailSyncedOnce = reset.isTeamSyncedOnce = false;
  reset.contactLastSyncTimestamp = syncTimeText(core::DateTime::now());
  reset.teammateLastSyncTimestamp = syncTimeText(core::DateTime::now());
  reset.callLastSyncTimestamp = syncTimeText(core::DateTime::now());
  reset.queueCallLastSyncTimestamp = syncTimeText(core::DateTime::now());
  reset.voicemailLastSyncTimestamp = syncTimeText(core::DateTime::now());
  reset.teamLastSyncTimestamp = syncTimeText(core::DateTime::now());
  saveSyncStatus(stored->copyWith(reset));
}

void AppStorage::resetSyncOffset() {
  const auto stored = getSyncOffset();
  if (!stored) return;
  // Only the offset is named, so the time of the last contact sync stays as stored.
  RSyncOffset::Changes reset;
  reset.id = stored->id();
  reset.contactOffset = 0;
  saveSyncOffset(stored->copyWith(reset));
}

namespace {
// The first record of a class, none when the file holds none or does not declare it.
std::optional<object_db::Object> firstOf(Database& db, const object_db::ClassSchema& cls) {
  if (!db.findClass(cls.name())) return std::nullopt;
  return db.all(cls.name()).firstOrNone();
}
}  // namespace

std::optional<RUser> AppStorage::getUser() const {
  auto first = firstOf(userRealm(), RUser::schema());
  return first ? std::optional<RUser>(RUser(*first)) : std::nullopt;
}

void AppStorage::saveUser(const RUser& user) {
  Database& db = userRealm();
  // Behind the writes still being stored on the worker, so that none of them brings an
  // older record back over this one.
  if (userWritesPending()) {
    // The record is captured by value, as the job may run after the caller's own has gone.
    enqueueWrite(userWrites_, QStringLiteral("user"), db, [user](Database& worker) { worker.add(user.object()); });
    return;
  }
  db.write([&] { db.add(user.object()); });
}

// The record is made by the job, so building it does not hold the event loop. What the function
// captures has to be usable on a worker thread and must live until the job has run.
QCoro::Task<void> AppStorage::saveUserOffLoop(std::function<RUser()> make) {
  // drainWrites puts the job's exception here and the caller gets it after the wait. Without this
  // pointer the failure would only be printed.
  auto failure = std::make_shared<std::exception_ptr>();
  enqueueWrite(userWrites_, QStringLiteral("user"), userRealm(),
               [make = std::move(make)](Database& worker) { worker.add(make().object()); }, failure);
  co_await writesSettled(userWrites_);
  if (*failure) std::rethrow_exception(*failure);
}

// Looks the user up inside the job, so the text goes onto the record as the saves queued before it
// have left it, not onto an older copy. With no stored user nothing is written and no error is
// raised.
QCoro::Task<void> AppStorage::saveUserPresenceOffLoop(QString text) {
  auto failure = std::make_shared<std::exception_ptr>();
  enqueueWrite(userWrites_, QStringLiteral("user"), userRealm(),
               [text](Database& worker) {
                 auto stored = firstOf(worker, RUser::schema());
                 if (!stored) return;
                 stored->set(u"status", text);
                 stored->set(u"presenceStatus", text);
               },
               failure);
  co_await writesSettled(userWrites_);
  if (*failure) std::rethrow_exception(*failure);
}

QCoro::Task<void> AppStorage::userWritesSettled() { return writesSettled(userWrites_); }

bool AppStorage::userWritesPending() const { return writesPending(userWrites_); }

std::optional<RCompany> AppStorage::getCompany() const {
  auto first = firstOf(companyRealm(), RCompany::schema());
  return first ? std::optional<RCompany>(RCompany(*first)) : std::nullopt;
}

void AppStorage::saveCompany(const RCompany& company) {
  Database& db = companyRealm();
  db.write([&] { db.add(company.object()); });
}

object_db::ResultsOf<RContact> AppStorage::getContacts() const {
  return object_db::ResultsOf<RContact>(contactsRealm().all(RContact::schema().name()));
}

void AppStorage::saveContacts(const std::vector<RContact>& contacts) {
  Database& db = contactsRealm();
  db.write([&] {
    for (const RContact& c : contacts) db.add(c.object());
  });
}

// The pending writes of one file. While `running` is true a drainWrites coroutine is at work on
// them, and there is at most one, which keeps the jobs in the order given. The fields have no
// lock, so they have to be touched from one thread; only a job's `work` runs on a worker. The
// waiters are finished together when the queue has run empty.
struct AppStorage::FileWrites {
  struct Job {
    std::function<void(Database&)> work;
    // Where the job's failure goes; none: it is reported here.
    std::shared_ptr<std::exception_ptr> failure;
  };
  explicit FileWrites(QString what) : what(std::move(what)) {}
  QString what;  // "contacts", "user": for the report of a failure
  std::deque<Job> jobs;
  bool running = false;
  std::vector<std::shared_ptr<QPromise<void>>> waiters;
};

namespace {
// Shares ownership of the queue and the file, so it can finish even if the storage lets go of its
// handles meanwhile. A job that throws an std::exception does not stop the ones behind it.
QCoro::Task<> drainWrites(std::shared_ptr<AppStorage::FileWrites> writes, std::shared_ptr<Database> file) {
  while (!writes->jobs.empty()) {
    // Taken out before the await, because enqueueWrite may add jobs while this one is on the
    // worker; the loop then finds them on its next turn.
    AppStorage::FileWrites::Job job = std::move(writes->jobs.front());
    writes->jobs.pop_front();
    try {
      co_await file->writeOnWorker(std::move(job.work));
    } catch (const std::exception& e) {
      if (job.failure) {
        *job.failure = std::current_exception();
      } else {
        console::print(QStringLiteral("[AppStorage] Error saving ") + writes->what + QStringLiteral(": ") +
                       QString::fromUtf8(e.what()));
      }
    }
  }
  // The flag falls and the waiter list is swapped out before anyone is told. Code woken by
  // finish() may then queue a new write or wait again without disturbing the list being walked
  // here.
  writes->running = false;
  for (const auto& waiter : std::exchange(writes->waiters, {})) waiter->finish();
}

// Used by both paths of deleteContactById, each with the Database it works on, so the record is
// looked up in the same handle that removes it. A contact that is not stored is no error and opens
// no transaction.
void deleteStoredContact(Database& db, const QString& id) {
  const auto found = db.where(RContact::schema().name(), object_db::Filter::equals(QStringLiteral("id"), id)).firstOrNone();
  if (!found) return;
  db.write([&] { db.remove(*found); });
}
}  // namespace

// Makes the queue on first use and appends the job; a drain is started only if none is running.
// The Database has to be owned by a shared pointer, since the drain takes a share of it.
void AppStorage::enqueueWrite(std::shared_ptr<FileWrites>& writes, const QString& what, Database& file,
                              std::function<void(Database&)> job, std::shared_ptr<std::exception_ptr> failure) {
  if (!writes) writes = std::make_shared<FileWrites>(what);
  writes->jobs.push_back({std::move(job), std::move(failure)});
  if (writes->running) return;
  // Set before the drain is made, because the coroutine runs to its first wait right away, and a
  // job given in that time must not start a second one.
  writes->running = true;
  core::spawn(drainWrites(writes, file.shared_from_this()), "AppStorage writes");
}

// Stores a batch as one job and returns once the queue has settled, rethrowing what the job threw.
// For example, a batch given while another is being written waits its turn, and its caller resumes
// after both.
template <class Record>
QCoro::Task<void> AppStorage::addAllQueued(std::shared_ptr<FileWrites>& writes, QString what, Database& file,
                                           std::vector<Record> records) {
  auto failure = std::make_shared<std::exception_ptr>();
  // std::function copies its closure when it is copied; through the shared pointer the records are
  // moved in once and not copied along.
  auto batch = std::make_shared<std::vector<Record>>(std::move(records));
  // Queued before the first suspension, so that a later write (or read) given after this
  // call lands behind it.
  enqueueWrite(writes, what, file,
               [batch](Database& worker) {
                 for (const Record& r : *batch) worker.add(r.object());
               },
               failure);
  co_await writesSettled(writes);
  if (*failure) std::rethrow_exception(*failure);
}

// A null queue counts as idle, since it is made by the first enqueueWrite.
bool AppStorage::writesPending(const std::shared_ptr<FileWrites>& writes) {
  return writes && (writes->running || !writes->jobs.empty());
}

// Waits until the queue is empty, not just for the jobs present at the call: with A running and B
// queued, a C added before B ends is waited for too. It does not report failures; those go to the
// job's own pointer or are printed. The queue is taken by value, which keeps it alive during the
// wait.
QCoro::Task<void> AppStorage::writesSettled(std::shared_ptr<FileWrites> writes) {
  if (!writesPending(writes)) co_return;
  auto waiter = std::make_shared<QPromise<void>>();
  waiter->start();
  QFuture<void> done = waiter->future();
  writes->waiters.push_back(waiter);
  co_await done;
}

void AppStorage::enqueueContactWrite(std::function<void(Database&)> job) {
  enqueueWrite(contactWrites_, QStringLiteral("contacts"), contactsRealm(), std::move(job));
}

bool AppStorage::contactWritesPending() const { return writesPending(contactWrites_); }

// The records are made and added on the worker, so what `make` captures must be usable there.
// Nobody awaits the job, and a failure is printed by drainWrites.
void AppStorage::saveContactsInBackground(std::function<std::vector<RContact>()> make) {
  enqueueContactWrite([make = std::move(make)](Database& db) {
    for (const RContact& c : make()) db.add(c.object());
  });
}

QCoro::Task<void> AppStorage::contactWritesSettled() { return writesSettled(contactWrites_); }

void AppStorage::deleteContactById(const RContact& contact) {
  // After the batches still being stored, so a batch that holds the contact cannot bring
  // it back.
  if (contactWritesPending()) {
    enqueueContactWrite([id = contact.id()](Database& db) { deleteStoredContact(db, id); });
    return;
  }
  deleteStoredContact(contactsRealm(), contact.id());
}

// Writes the stored record directly, without the merge of saveSyncOffset; with no record it does
// nothing.
void AppStorage::resetContactOffset() {
  Database& db = syncOffsetRealm();
  auto stored = getSyncOffset();
  if (!stored) return;
  db.write([&] { stored->setContactOffset(qint64(0)); });
}

QCoro::Task<void> AppStorage::clearContactsFromCache() {
  // Gives the event loop a turn first, so the caller is not held by what follows.
  co_await core::time::sleep(core::time::Millis(0));
  // A batch still on its way would otherwise put contacts back after the deletion.
  co_await contactWritesSettled();
  // The offset goes back before the records are removed: if the deletion fails, the offset is 0
  // with contacts still stored, rather than, say, 400 with none left.
  resetContactOffset();
  Database& db = contactsRealm();
  db.write([&] { db.deleteAll(RContact::schema().name()); });
}

std::shared_ptr<ContactSearchIndex> AppStorage::contactIndex() const {
  contactsRealm();  // throws before the files are open
  if (!contactIndex_ || &contactIndex_->database() != contactsRealm_.get())
    contactIndex_ = std::make_shared<ContactSearchIndex>(contactsRealm_);
  // The index is kept between searches and made anew only when the contacts handle is another
  // Database than the one it was built on. Holders of the earlier index keep it through their
  // shared pointer.
  return contactIndex_;
}

ContactSearchResults AppStorage::searchContacts(const QString& text, bool privateAndSharedOnly) const {
  return ContactSearchResults(contactIndex(), text, privateAndSharedOnly);
}

QCoro::Task<void> AppStorage::prepareContactSearch() {
  // The local pointer keeps this index alive through the await, even if contactIndex() replaces
  // the kept one meanwhile.
  const std::shared_ptr<ContactSearchIndex> index = contactIndex();
  co_await index->prepare();
}
object_db::ResultsOf<RCall> AppStorage::getCalls() const {
  return object_db::ResultsOf<RCall>(callsRealm().all(RCall::schema().name()));
}
object_db::ResultsOf<RQueueCall> AppStorage::getQueueCalls() const {
  return object_db::ResultsOf<RQueueCall>(queueCallsRealm().all(RQueueCall::schema().name()));
}

namespace {
// Adds the records in a single transaction; an empty list returns before one is opened.
template <class R>
void addAll(Database& db, const std::vector<R>& records) {
  if (records.empty()) return;
  db.write([&] {
    for (const R& r : records) db.add(r.object());
  });
}
}  // namespace

void AppStorage::saveVoicemails(const std::vector<RVoicemail>& voicemails) {
  Database& db = voicemailsRealm();
  db.write([&] {
    for (const RVoicemail& v : voicemails) db.add(v.object());
  });
}

// Goes straight to the worker and not through a FileWrites queue, so an exception reaches the
// awaiting caller directly, without a failure pointer.
QCoro::Task<void> AppStorage::saveVoicemailsOffLoop(std::vector<RVoicemail> voicemails) {
  // A page's commit waits for the disk: on a worker, the event loop goes on meanwhile.
  std::shared_ptr<Database> file = voicemailsRealm().shared_from_this();
  auto records = std::make_shared<std::vector<RVoicemail>>(std::move(voicemails));
  std::function<void(Database&)> work = [records](Database& db) {
    for (const RVoicemail& v : *records) db.add(v.object());
  };
  co_await file->writeOnWorker(std::move(work));
}

// An unknown id throws, from inside the transaction, and so reaches the caller;
// deleteVoicemailById, by contrast, takes a missing record as already deleted.
void AppStorage::markVoicemailRead(const QString& id) {
  Database& db = voicemailsRealm();
  db.write([&] {
    auto found = getVoicemails().where(object_db::Filter::equals(QStringLiteral("id"), id)).firstOrNone();
    if (!found) throw object_db::Error(QStringLiteral("Voicemail not found in local storage"));
    found->setIsRead(true);
  });
}

void AppStorage::deleteVoicemailById(const QString& id) {
  Database& db = voicemailsRealm();
  db.write([&] {
    if (auto found = getVoicemails().where(object_db::Filter::equals(QStringLiteral("id"), id)).firstOrNone())
      db.remove(found->object());
  });
}

object_db::ResultsOf<RVoicemail> AppStorage::getVoicemails() const {
  return object_db::ResultsOf<RVoicemail>(voicemailsRealm().all(RVoicemail::schema().name()));
}

namespace {
// Turns the records into plain entities while still on the thread that reads them, so the result
// can be handed to another thread without the database records. It works on the handle it is
// given, which lets the direct and the worker readings share it.
std::vector<entities::Voicemail> voicemailsIn(Database& db) {
  std::vector<entities::Voicemail> out;
  for (const RVoicemail& v : object_db::ResultsOf<RVoicemail>(db.all(RVoicemail::schema().name())).list())
    out.push_back(v.toEntity());
  return out;
}
}  // namespace

std::vector<entities::Voicemail> AppStorage::listVoicemails() const {
  std::vector<entities::Voicemail> out;
  // A full inbox is hundreds of records of a dozen properties each, every one a
  // statement: read as one transaction, the file is locked once.
  Database& db = voicemailsRealm();
  db.readTogether([&] { out = voicemailsIn(db); });
  return out;
}

QCoro::Task<std::vector<entities::Voicemail>> AppStorage::listVoicemailsOffLoop() const {
  // Read and made into entities on a worker: a full inbox takes longer than a frame, and
  // a commit of the voicemails' worker would hold the event loop for as long.
  std::shared_ptr<Database> file = voicemailsRealm().shared_from_this();
  // Shared with the job, which fills it on the worker; this side touches it only after the await.
  auto list = std::make_shared<std::vector<entities::Voicemail>>();
  std::function<void(Database&)> read = [list](Database& db) { *list = voicemailsIn(db); };
  co_await file->readOnWorker(std::move(read));
  co_return std::move(*list);
}

namespace {
// One reading of the voicemails at a time, one list per change, in order.
struct VoicemailFollow {
  // Counts the changes not yet read. If three arrive during one reading, the loop goes round three
  // more times and the listener gets three more lists.
  int pending = 0;
  // True while a readVoicemails loop is at work; emitList then only raises the count, so two
  // readings cannot overlap and deliver out of order.
  bool reading = false;
};

// Delivers lists until the count is used up or the context is gone. All it needs is held by value
// or shared, because it runs detached from followVoicemails.
QCoro::Task<> readVoicemails(std::shared_ptr<Database> file, std::shared_ptr<VoicemailFollow> follow,
                             QPointer<QObject> context, std::function<void(std::vector<entities::Voicemail>)> listener) {
  while (follow->pending > 0 && context) {
    --follow->pending;
    // Made into entities on a worker: the records of a full inbox take longer than a frame.
    auto list = std::make_shared<std::vector<entities::Voicemail>>();
    std::function<void(Database&)> read = [list](Database& db) { *list = voicemailsIn(db); };
    try {
      co_await file->readOnWorker(std::move(read));
    } catch (const std::exception& e) {
      console::print(QStringLiteral("[AppStorage] Error reading voicemails: ") + QString::fromUtf8(e.what()));
      // A failed reading is printed and gives no list, so the listener is not told of an empty
      // inbox; the loop goes on with the next pending change.
      list.reset();
    }
    // The context may have been destroyed during the await, and the listener may rely on it.
    // Returning here leaves `reading` set, so a late emitList starts no further loop.
    if (!context) co_return;
    if (list) listener(std::move(*list));
  }
  follow->reading = false;
}
}  // namespace

// The listener gets a complete list each time, not the difference. The observer and the first call
// share one follow state, and the context bounds how long lists are delivered.
void AppStorage::followVoicemails(const QObject* context,
                                  std::function<void(std::vector<entities::Voicemail>)> listener) const {
  auto results = getVoicemails();
  auto follow = std::make_shared<VoicemailFollow>();
  std::shared_ptr<Database> file = voicemailsRealm().shared_from_this();
  // The const is cast away because QPointer<QObject> and invokeMethod take a plain pointer; the
  // context is only watched and used to queue a call.
  QPointer<QObject> target(const_cast<QObject*>(context));
  auto emitList = [file, follow, target, listener] {
    ++follow->pending;
    if (follow->reading) return;
    follow->reading = true;
    core::spawn(readVoicemails(file, follow, target, listener), "AppStorage voicemails");
  };
  results.observe(context, emitList);
  // The first list does not wait for a change. Queuing it lets the caller finish its own setup
  // before the reading starts, and going through emitList keeps it in order with changes that
  // arrive early.
  QMetaObject::invokeMethod(const_cast<QObject*>(context), emitList, Qt::QueuedConnection);
}

void AppStorage::saveUserPhoneNumbers(const RUserPhoneNumbers& numbers) {
  Database& db = userPhoneNumbersRealm();
  db.write([&] { db.add(numbers.object()); });
}

std::optional<RUserPhoneNumbers> AppStorage::getUserPhoneNumbers(const QString& userId) const {
  auto found = userPhoneNumbersRealm()
                   .where(RUserPhoneNumbers::schema().name(), object_db::Filter::equals(QStringLiteral("userId"), userId))
                   .firstOrNone();
  return found ? std::optional<RUserPhoneNumbers>(RUserPhoneNumbers(*found)) : std::nullopt;
}

void AppStorage::deleteCampaign(const QString& campaignId) {
  Database& db = campaignsRealm();
  db.write([&] {
    // A campaign that is not stored is no error; the transaction then changes nothing.
    if (auto found = db.where(RCampaign::schema().name(), object_db::Filter::equals(QStringLiteral("campaignId"), campaignId))
                         .firstOrNone())
      db.remove(*found);
  });
}

void AppStorage::saveCalls(const std::vector<RCall>& calls) { addAll(callsRealm(), calls); }
void AppStorage::saveQueueCalls(const std::vector<RQueueCall>& calls) { addAll(queueCallsRealm(), calls); }

QCoro::Task<void> AppStorage::saveCallsOffLoop(std::vector<RCall> calls) {
  // Returns at once, without waiting for calls that are already queued.
  if (calls.empty()) co_return;
  co_await addAllQueued(callWrites_, QStringLiteral("calls"), callsRealm(), std::move(calls));
}

QCoro::Task<void> AppStorage::saveQueueCallsOffLoop(std::vector<RQueueCall> calls) {
  if (calls.empty()) co_return;
  co_await addAllQueued(queueCallWrites_, QStringLiteral("queue calls"), queueCallsRealm(), std::move(calls));
}

QCoro::Task<void> AppStorage::callWritesSettled() { return writesSettled(callWrites_); }
QCoro::Task<void> AppStorage::queueCallWritesSettled() { return writesSettled(queueCallWrites_); }

QCoro::Task<qint64> AppStorage::countCallsOffLoop() {
  // Saves given before this call are still in the queue and would be missing from the count.
  co_await writesSettled(callWrites_);
  std::shared_ptr<Database> file = callsRealm().shared_from_this();
  auto count = std::make_shared<qint64>(0);
  std::function<void(Database&)> read = [count](Database& db) {
    *count = db.count(db.classSchema(RCall::schema().name()), object_db::Filter());
  };
  co_await file->readOnWorker(std::move(read));
  co_return *count;
}
object_db::ResultsOf<RTeammate> AppStorage::getTeammates() const {
  return object_db::ResultsOf<RTeammate>(teammatesRealm().all(RTeammate::schema().name()));
}

// Passes on the task of addAllQueued without being a coroutine itself. An empty list is queued
// like a full one here, so the returned task still waits for the teammates written before it.
QCoro::Task<void> AppStorage::saveTeammatesOffLoop(std::vector<RTeammate> records) {
  return addAllQueued(teammateWrites_, QStringLiteral("teammates"), teammatesRealm(), std::move(records));
}

object_db::ResultsOf<r_team::RTeam> AppStorage::getTeams() const {
  return object_db::ResultsOf<r_team::RTeam>(teamsRealm().all(r_team::RTeam::schema().name()));
}

void AppStorage::saveTeams(const std::vector<r_team::RTeam>& teams) {
  Database& db = teamsRealm();
  db.write([&] {
    for (const auto& t : teams) db.add(t.object());
  });
}

// Writes the time in the local zone and without a zone mark, so the text alone does not tell which
// zone it was. The microseconds follow only when they are not zero: 7:08:09 with 45 ms gives
// 07:08:09.045, and with a further 7 microseconds 07:08:09.045007. The zero padding keeps the
// digits in place, so a reader has to accept three or six of them.
QString syncTimeText(const core::DateTime& time, bool isoForm) {
  const auto f = time.toLocal().fields();
  QString s = QString::asprintf("%04d-%02d-%02d%c%02d:%02d:%02d.%03d", f.year, f.month, f.day, isoForm ? 'T' : ' ',
                                f.hour, f.minute, f.second, f.millisecond);
  if (f.microsecond != 0) s += QString::asprintf("%03d", f.microsecond);
  return s;
}

}  // namespace app_storage
