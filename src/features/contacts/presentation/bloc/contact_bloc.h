#pragma once
// The contact list's state holder. The list is cache-first: read from the contacts file
// in pages, completed once by an initial synchronisation with the back end, kept
// current by a delta synchronisation every 900 s and whenever the network returns,
// extended page by page, narrowed by search (memory first, the server after a pause)
// and by server-side filters, and shortened by deleting a service-kept contact.
//
// The list is published on contactStream(), every publication a complete list; the
// states carry the filters in force and the progress of a deletion. One instance
// lives while the user is signed in.

#include <unordered_set>
#include <QObject>
#include <QPointer>
#include <QFuture>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "app_storage/app_storage.h"
#include "bloc/app_bloc.h"
#include "core/bloc/bloc.h"
#include "core/time/clock.h"
#include "entities/contact_search.h"
#include "entities/contact_trigram_index.h"
#include "features/contacts/domain/contact_use_cases.h"
#include "features/contacts/domain/shared_contact_list.h"
#include "features/contacts/presentation/bloc/contact_event.h"
#include "features/contacts/presentation/bloc/contact_state.h"
#include "sip/connectivity_source.h"

namespace bloc {
class UserBloc;
}

namespace contacts {

// The broadcast of the published lists. A list shares its contacts with the holder's
// loaded ones: a listener may keep it (a copy is a pointer) and it never changes.
class ContactListController : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 Q_SIGNALS:
  void contacts(const contacts::SharedContactList& list);
};

// What the holder reaches beyond its user holder. Every field may stay empty: the
// program's own storage, service chain, signed-in flag and screen state are used,
// no connectivity changes and no application events arrive, and the access rule is
// read from the user holder.
struct ContactBlocDeps {
  app_storage::AppStorage* storage = nullptr;
  // A new repository for each of the four use cases.
  std::function<std::shared_ptr<ContactRepository>()> makeRepository;
  sip::ConnectivitySource* connectivity = nullptr;
  bloc::AppEventStream* appEvents = nullptr;
  std::function<bool()> privateAndSharedOnly;
  std::function<bool()> isLoggedIn;
  std::function<bool()> isAppActive;
};

class ContactBloc : public core::bloc::Bloc<ContactState> {
 public:
  static constexpr std::chrono::milliseconds kPeriodicInterval{900'000};
  static constexpr std::chrono::milliseconds kSearchDebounce{1200};
  static constexpr int kEnoughLocalHits = 8;
  static constexpr qint64 kMorePageLimit = 50;
  static QString searchDebounceTag() { return QStringLiteral("contacts_search_debounce"); }

  explicit ContactBloc(bloc::UserBloc* userBloc, ContactBlocDeps deps = {}, QObject* parent = nullptr);
  ~ContactBloc() override;

  // Publishes the list: later duplicates of an id dropped, and without CRM access every
  // contact whose type or entity is "crm" in any case.
  void addContactsToController(const SharedContactList& list);
  // Sorts the loaded contacts in place (first name, then last name; trimmed, any case;
  // a missing name last) and gives them without later duplicates of an id. The list is
  // kept until the loaded contacts change (a later call may replace it); a copy of it
  // stays as it was.
  const SharedContactList& allContacts();
  ContactListController& contactStream() { return contactsController_; }
  // The current state is ContactsInitial and holds a filter.
  bool hasActiveFilters() const;
  bool isLoading() const { return isLoading_; }
  bool isSyncStarted() const { return isSyncStarted_; }

  ContactListStream::Ptr contactDatabaseStream() { return getUseCase_->execute(); }
  ContactListStream::Ptr contactFetchStream() { return syncUseCase_->initialFetchContacts(privateAndSharedOnly()); }

  // The access rule, read afresh: true when the user may see only service-kept contacts.
  bool privateAndSharedOnly() const;

  // The search rule, shared with the stored contacts' index (entities::matchesContactSearch):
  // without CRM access only types "Private" and "Shared" match; then the text, folded for
  // case, inside the folded first or last name, or the text as typed inside the first number.
  static bool matchesSearch(const entities::Contact& contact, const QString& query, bool privateAndSharedOnly);
  // "details" of the JSON object that starts at a failure message's first "{", empty
  // without one.
  static QString deletionFailureDetails(const QString& message);
  // The text shown for a failed deletion: its "details", else the message itself, else
  // (an empty message) ContactState::deleteFailedFallback().
  static QString deletionFailureText(const QString& message);

  // Paging positions, for the screens' diagnostics and the tests.
  qint64 pageOffset() const { return pageOffset_; }
  qint64 filterPageOffset() const { return filterPageOffset_; }
  qint64 searchQueryPageOffset() const { return searchQueryPageOffset_; }
  const std::optional<QString>& searchQuery() const { return searchQuery_; }
  const SharedContactList& loadedContacts() const { return loaded_->contacts; }

 protected:
  void onClose() override;

 private:
  void registerHandlers();
  void onStartSync();
  void onLoad();
  void onPeriodicFetch();
  QCoro::Task<> onLoadMore();
  void onSearch(const SearchEvent& e);
  QCoro::Task<> serverSearch(SharedContactList localHits, QString query, quint64 generation);
  void onUpdateFilters(const UpdateContactFilters& e);
  QCoro::Task<> onDelete(DeleteContactEvent e);
  QCoro::Task<> onClearCacheAndLoad();
  QCoro::Task<> refreshCount();
  void onConnectivity(bool online);

  void append(const SharedContactList::Handles& list);
  // addContactsToController; a list known to hold no id twice skips that check.
  void publish(const SharedContactList& list, bool unique);
  void clearContacts();
  // The loaded contacts changed: appended to (their order so far holds) or reordered.
  void loadedChanged(bool reordered);
  // Follows a stream of stored pages: each appended and published, with the log head.
  void followStoredPages(const QString& logHead);
  // Stops the stored pages still being read: a list that was cleared takes no more of them.
  void dropStoredPages();
  // A load, search, search cancel, filter or cache clear makes every answer still on its
  // way for the list before it stale; each carries the generation it was asked in.
  quint64 overtake() { return ++generation_; }
  bool isCurrent(quint64 generation) const { return generation == generation_; }
  // The loaded contacts (as allContacts) that the search rule selects, sharing them.
  SharedContactList searchHits(const QString& query, bool accessRule);
  bool loggedIn() const;
  bool appActive() const;
  bool connected() const;
  std::optional<app_storage::RSyncOffset> storedOffset() const;
  QString syncOffsetId() const;
  void cancelStreams();

  QPointer<bloc::UserBloc> userBloc_;
  ContactBlocDeps deps_;
  app_storage::AppStorage& storage_;
  std::unique_ptr<ContactSyncUseCase> syncUseCase_;
  std::unique_ptr<ContactGetUseCase> getUseCase_;
  std::unique_ptr<ContactDeleteUseCase> deleteUseCase_;
  std::unique_ptr<ContactFetchUseCase> fetchUseCase_;
  core::time::Timer periodicTimer_;
  // The loaded contacts and what allContacts() keeps of them: the keys of the ones in
  // order (the sort's names and the search rule's view, made once per contact), and the
  // list without repeated ids while the contacts have not changed.
  struct LoadedKey {
    std::optional<QString> first, last;  // trimmed, lower case
    entities::ContactSearchKey search;
    std::uint32_t indexed = 0;  // its number in trigrams
    bool operator<(const LoadedKey& o) const;
  };
  // The contacts are shared handles: sorting moves pointers, and a list published from
  // them is copied (handles only) when they change after it.
  struct Loaded {
    SharedContactList contacts;
    std::vector<LoadedKey> sortedKeys;
    // The search keys' trigrams, numbered as the keys were made (the sort moves them on),
    // and where each numbered key is now.
    entities::ContactTrigramIndex trigrams;
    std::vector<std::uint32_t> positionOfIndexed;
    SharedContactList withoutRepeats;
    bool givesWithoutRepeats = false;
    bool current = false;
    // The ids loaded, and whether one came twice (else the sorted list is given as it is).
    std::unordered_set<QString> ids;
    bool hasRepeats = false;

    void append(const SharedContactList::Handles& list);
    // Appended to (the order so far holds) or reordered.
    void changed(bool reordered);
    const SharedContactList& inOrder();
    const SharedContactList& given() const { return givesWithoutRepeats ? withoutRepeats : contacts; }
  };
  // The hits at those positions of the loaded contacts in order.
  static SharedContactList handlesAt(const Loaded& loaded, const std::vector<size_t>& at);
  // A page of the synchronisation is appended, keyed and put in order on a worker, on a
  // copy of the loaded contacts, while the event loop goes on reading the ones it has; the
  // copy then takes their place at once. One page at a time, in the order they came.
  void takeSyncPage(const ContactList& page);
  QCoro::Task<> prepareSyncPages();
  // Before the loaded contacts are changed or read in order on the loop: the page being
  // prepared is waited for and taken, and the pages still queued are merged here, each
  // published as it would have been on its arrival.
  void settleSyncPages();
  // The page being prepared taken in: its prepared copy, or (a failed preparation) the
  // page merged here.
  void takePrepared();
  void adoptPrepared(std::shared_ptr<Loaded> next);
  // The list with the sync's latest page, in order.
  void publishSyncPage();

  std::shared_ptr<Loaded> loaded_ = std::make_shared<Loaded>();
  std::deque<ContactList> syncPages_;
  QFuture<std::shared_ptr<Loaded>> preparing_;
  std::shared_ptr<const ContactList> preparingPage_;
  bool preparingSyncPages_ = false;
  // Counts the pages taken; a preparation whose page was taken meanwhile is dropped.
  quint64 syncPagesTaken_ = 0;
  std::optional<QString> searchQuery_;
  qint64 pageOffset_ = 0;
  qint64 filterPageOffset_ = 0;
  qint64 searchQueryPageOffset_ = 0;
  core::time::Timer searchDebounce_;
  ContactListController contactsController_;
  ContactListStream::Ptr fetchSub_, loadMoreSub_, filterSub_, databaseSub_, periodicSub_;
  quint64 generation_ = 0;
  QMetaObject::Connection connectivitySub_, appEventsSub_;
  std::optional<bool> lastConnectivity_;
  bool isLoading_ = false;
  bool isSyncStarted_ = false;
};

}  // namespace contacts
