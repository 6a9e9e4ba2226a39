#pragma once
// The process-wide owner of the 13 database files: opens them at start-up, keeps
// one open database per file, seeds and keeps the two sync records, and empties the
// files when another user or customer signs in.

#include "core/time/clock.h"
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "app_storage/realm_storage/app_sync_status/models/r_sync_offset.h"
#include "app_storage/realm_storage/app_sync_status/models/r_sync_status.h"
#include "app_storage/realm_storage/calls/models/r_call.h"
#include "app_storage/realm_storage/calls/models/r_queue_call.h"
#include "app_storage/realm_storage/company/models/r_company.h"
#include "app_storage/realm_storage/contacts/contact_search.h"
#include "app_storage/realm_storage/contacts/models/r_contact.h"
#include "app_storage/realm_storage/teammates/models/r_teammate.h"
#include "app_storage/realm_storage/teams/models/r_team.h"
#include "app_storage/realm_storage/users/models/r_user.h"
#include "app_storage/realm_storage/users/models/r_user_phone_numbers.h"
#include "app_storage/realm_storage/voicemails/models/r_voicemail.h"
#include "platform/object_db/database.h"
#include "platform/secure_storage/key_store.h"

namespace app_storage {

class AppStorage {
 public:
  AppStorage();
  ~AppStorage();
  AppStorage(const AppStorage&) = delete;
  AppStorage& operator=(const AppStorage&) = delete;

  // The process-wide object; tests put their own in place with ScopedInstance.
  static AppStorage& instance();
  class ScopedInstance {
   public:
    explicit ScopedInstance(AppStorage& storage);
    ~ScopedInstance();
    ScopedInstance(const ScopedInstance&) = delete;
    ScopedInstance& operator=(const ScopedInstance&) = delete;

   private:
    AppStorage* previous_;
  };

  // Where the user file's key is kept; the platform's secure storage unless replaced.
  void setKeyStore(std::shared_ptr<secure_storage::KeyStore> store) { keyStore_ = std::move(store); }
  // How long start-up waits for the secure storage's key before it goes on without
  // (passwords then are neither stored nor read this run).
  static constexpr core::time::Millis kDefaultSecureStorageTimeout{2000};
  void setSecureStorageTimeout(core::time::Millis timeout) { secureStorageTimeout_ = timeout; }

  // Opens the 13 files in their fixed order, each through its opener; a file that
  // cannot be opened gets an in-memory database with its classes instead. Seeds the
  // sync records on the first start. Throws only when the folder, the seeding or the
  // counting fails.
  QCoro::Task<void> createDatabases();

  // An empty in-memory database declaring the given record classes: it stands in for
  // a file that could not be opened, so the operations on that file still work.
  static std::shared_ptr<object_db::Database> createEmptyRealm(const object_db::SchemaList& classes,
                                                               quint64 schemaVersion = 0);

  // Resets the sync records and deletes the main records of every file (and every
  // record of the user file). Returns false when a step failed; the steps before it
  // stay done.
  bool clearAllRealmDatabases();

  // At sign-out: the user's secrets leave the files while the other records stay for
  // the next sign-in of the same user. Every record of the user file that holds a
  // sealed value (the SIP credentials, fetched again at the next sign-in) is
  // deleted, every voicemail loses its access key, and the user file's key is
  // removed from the secure storage; a new key seals what the next sign-in stores.
  // A step that fails is printed and the others still run.
  QCoro::Task<void> forgetSecrets();

  const QString& applicationSupportPath() const { return applicationSupportPath_; }
  const QString& storageSessionId() const { return storageSessionId_; }

  // The open databases; each throws object_db::Error until createDatabases set it.
  object_db::Database& syncStatusRealm() const { return handle(syncStatusRealm_, "sync status"); }
  object_db::Database& syncOffsetRealm() const { return handle(syncOffsetRealm_, "sync offset"); }
  object_db::Database& companyRealm() const { return handle(companyRealm_, "company"); }
  object_db::Database& contactsRealm() const { return handle(contactsRealm_, "contacts"); }
  object_db::Database& userRealm() const { return handle(userRealm_, "user"); }
  object_db::Database& callsRealm() const { return handle(callsRealm_, "calls"); }
  object_db::Database& queueCallsRealm() const { return handle(queueCallsRealm_, "queue calls"); }
  object_db::Database& teammatesRealm() const { return handle(teammatesRealm_, "teammates"); }
  object_db::Database& voicemailsRealm() const { return handle(voicemailsRealm_, "voicemails"); }
  object_db::Database& notesRealm() const { return handle(notesRealm_, "notes"); }
  object_db::Database& teamsRealm() const { return handle(teamsRealm_, "teams"); }
  object_db::Database& campaignsRealm() const { return handle(campaignsRealm_, "campaigns"); }
  object_db::Database& userPhoneNumbersRealm() const { return handle(userPhoneNumbersRealm_, "user phone numbers"); }

  // Sync status and sync offset.
  bool checkIfSyncStatusIsEmpty() const;
  void initSyncStatus(const RSyncStatus& status);
  void initSyncOffset(const RSyncOffset& offset);
  // The stored record, none when the file holds none.
  std::optional<RSyncStatus> getSyncStatus() const;
  std::optional<RSyncOffset> getSyncOffset() const;
  // Merges into the stored record: each value the given record has replaces the
  // stored one, the others stay as stored. The stored id stays.
  void saveSyncStatus(const RSyncStatus& given);
  void saveSyncOffset(const RSyncOffset& given);
  // Every flag false and every area's time now; contactOffset 0.
  void resetSyncStatus();
  void resetSyncOffset();

  // The signed-in user: the first stored user, none when the file holds none (also
  // when the file is the in-memory substitute).
  std::optional<RUser> getUser() const;
  // `read` given the stored user, and what it reads through the user's links, as one
  // read of the file: the user is also stored on a worker (saveUserOffLoop) while the
  // event loop reads it, and a read that follows links one statement at a time could
  // take a row from one commit and then find it deleted by the next.
  template <typename Read>
  auto readingUser(Read&& read) const -> decltype(read(std::optional<RUser>())) {
    using Result = decltype(read(std::optional<RUser>()));
    if constexpr (std::is_void_v<Result>) {
      userRealm().readTogether([&] { read(getUser()); });
    } else {
      std::optional<Result> out;
      userRealm().readTogether([&] { out.emplace(read(getUser())); });
      return std::move(*out);
    }
  }
  // One write transaction: the user added with update; its parts replace the ones it
  // linked before. While user writes are being stored on the worker, after them.
  void saveUser(const RUser& user);
  // The same for the record `make` gives (made on the worker), stored on a worker after
  // the user writes given before it: a commit waits for the disk, which can hold the
  // event loop for longer than a frame. Ends once it is stored (readers on the event
  // loop see it from then on); throws what storing it threw.
  QCoro::Task<void> saveUserOffLoop(std::function<RUser()> make);
  // The stored user's status and presenceStatus set to `text` the same way; nothing
  // when no user is stored.
  QCoro::Task<void> saveUserPresenceOffLoop(QString text);
  // Ends once the user writes given so far are stored.
  QCoro::Task<void> userWritesSettled();
  bool userWritesPending() const;
  std::optional<RCompany> getCompany() const;
  void saveCompany(const RCompany& company);

  // Contacts. One write transaction for the batch; a stored id is replaced.
  void saveContacts(const std::vector<RContact>& contacts);
  // The same for a batch made by `make`, on a worker, after the batches given before it
  // (a large page would hold the event loop): readers that must see it wait for
  // contactWritesSettled(). A failed batch is reported and stores nothing.
  void saveContactsInBackground(std::function<std::vector<RContact>()> make);
  QCoro::Task<void> contactWritesSettled();
  bool contactWritesPending() const;
  // Deletes the stored contact with the record's id (bound, never part of a query
  // text) and the phones and address only it linked; no transaction when none matches.
  // While batches are being stored in the background, after them.
  void deleteContactById(const RContact& contact);
  // On a later turn of the event loop: the contact offset back to 0, then every
  // contact deleted (with its phones and address). Without a sync-offset record the
  // offset step changes nothing and the contacts still go.
  QCoro::Task<void> clearContactsFromCache();
  // contactOffset of the stored sync-offset record to 0; nothing without one.
  void resetContactOffset();
  // The contact list's local hits for a typed text (see ContactSearchResults).
  ContactSearchResults searchContacts(const QString& text, bool privateAndSharedOnly) const;
  // Builds the search's index on a worker, and keeps it current there after every change
  // of the contacts, so that no keystroke builds it on the event loop: for a search box
  // as it opens. Throws before the files are open.
  QCoro::Task<void> prepareContactSearch();

  // Voicemails. A page in one write transaction, each added with update.
  void saveVoicemails(const std::vector<RVoicemail>& voicemails);
  // The same on a worker; the records belong to its connection and are not used after.
  QCoro::Task<void> saveVoicemailsOffLoop(std::vector<RVoicemail> voicemails);
  // isRead true on the stored voicemail; throws object_db::Error "Voicemail not found
  // in local storage" (inside the transaction, so nothing is written) when none.
  void markVoicemailRead(const QString& id);
  // The stored voicemail with the id, when there is one; nothing otherwise.
  void deleteVoicemailById(const QString& id);
  object_db::ResultsOf<RVoicemail> getVoicemails() const;
  // Every stored voicemail as an entity, in storage order.
  std::vector<entities::Voicemail> listVoicemails() const;
  // The same list read on a worker, as the file is when the read begins.
  QCoro::Task<std::vector<entities::Voicemail>> listVoicemailsOffLoop() const;
  // Calls `listener` with that list on a later turn of `context`'s event loop, then
  // after every committed change of the voicemails; ends with `context`. Each list is
  // read on a worker, one after the other, as the file is when it is read.
  void followVoicemails(const QObject* context, std::function<void(std::vector<entities::Voicemail>)> listener) const;

  // The user's own numbers: one write transaction adding the record with update; its
  // numbers are updated in place by id or added.
  void saveUserPhoneNumbers(const RUserPhoneNumbers& numbers);
  std::optional<RUserPhoneNumbers> getUserPhoneNumbers(const QString& userId) const;

  // Campaigns: the stored campaign of that id removed, when there is one.
  void deleteCampaign(const QString& campaignId);

  // All records of the main classes, as live result sets.
  object_db::ResultsOf<RContact> getContacts() const;
  object_db::ResultsOf<RCall> getCalls() const;
  object_db::ResultsOf<RQueueCall> getQueueCalls() const;
  // One write transaction each (none for an empty list); a stored key is replaced
  // whole, a later record of the same key in the list wins.
  void saveCalls(const std::vector<RCall>& calls);
  void saveQueueCalls(const std::vector<RQueueCall>& calls);
  // The same on a worker, after the writes of that file given before (a page's commit
  // waits for the disk, which under load holds the event loop for several frames).
  // Ends once stored; throws what storing threw.
  QCoro::Task<void> saveCallsOffLoop(std::vector<RCall> calls);
  QCoro::Task<void> saveQueueCallsOffLoop(std::vector<RQueueCall> calls);
  // Ends once the writes given so far to the calls' (queue calls') file are stored.
  QCoro::Task<void> callWritesSettled();
  QCoro::Task<void> queueCallWritesSettled();
  // The stored calls, counted on a worker once the writes given so far are stored.
  QCoro::Task<qint64> countCallsOffLoop();
  object_db::ResultsOf<RTeammate> getTeammates() const;
  // One write transaction adding each record with update, on a worker after the
  // colleague writes given before it (a page of a thousand holds the event loop for
  // several frames). Ends once stored; throws what storing threw.
  QCoro::Task<void> saveTeammatesOffLoop(std::vector<RTeammate> records);
  object_db::ResultsOf<r_team::RTeam> getTeams() const;
  // One write transaction (also for an empty list); teams not in the list stay.
  void saveTeams(const std::vector<r_team::RTeam>& teams);

 private:
  static object_db::Database& handle(const std::shared_ptr<object_db::Database>& h, const char* name);
  std::shared_ptr<ContactSearchIndex> contactIndex() const;
  void enqueueContactWrite(std::function<void(object_db::Database&)> job);

 public:
  // Writes of one file run on a worker one after the other, in the order given.
  struct FileWrites;

 private:
  static void enqueueWrite(std::shared_ptr<FileWrites>& writes, const QString& what, object_db::Database& file,
                           std::function<void(object_db::Database&)> job,
                           std::shared_ptr<std::exception_ptr> failure = nullptr);
  static bool writesPending(const std::shared_ptr<FileWrites>& writes);
  static QCoro::Task<void> writesSettled(std::shared_ptr<FileWrites> writes);
  // Adds (with update) every record in one transaction, queued behind the file's earlier
  // writes; ends once stored and throws what storing threw.
  template <class Record>
  static QCoro::Task<void> addAllQueued(std::shared_ptr<FileWrites>& writes, QString what, object_db::Database& file,
                                        std::vector<Record> records);
  std::shared_ptr<FileWrites> contactWrites_;
  std::shared_ptr<FileWrites> userWrites_;
  std::shared_ptr<FileWrites> teammateWrites_;
  std::shared_ptr<FileWrites> callWrites_;
  std::shared_ptr<FileWrites> queueCallWrites_;

  QString applicationSupportPath_;
  QString storageSessionId_;
  std::shared_ptr<secure_storage::KeyStore> keyStore_;
  core::time::Millis secureStorageTimeout_ = kDefaultSecureStorageTimeout;
  mutable std::shared_ptr<ContactSearchIndex> contactIndex_;
  std::shared_ptr<object_db::Database> syncStatusRealm_, syncOffsetRealm_, companyRealm_, contactsRealm_, userRealm_,
      callsRealm_, queueCallsRealm_, teammatesRealm_, voicemailsRealm_, notesRealm_, teamsRealm_, campaignsRealm_,
      userPhoneNumbersRealm_;
};

// The local time as the sync texts hold it: "yyyy-MM-dd HH:mm:ss.mmm" and the
// microsecond digits when they are not 0; with `isoForm` a "T" in place of the blank.
QString syncTimeText(const core::DateTime& time, bool isoForm = false);

}  // namespace app_storage
