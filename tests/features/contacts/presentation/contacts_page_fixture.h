/*
 * Sets up a contacts page for a test and keeps a record of what it does. SetUp() builds storage,
 * scripted repositories, the two holders and the ports. A test may then change the viewer, the
 * stored contacts or a scripted answer before open() creates the page from them. Lists reach the
 * page through the holders, while calls through the ports end up in plain members such as
 * contactEvents, asked and toasts, which the tests count. After acting on the page or a holder, a
 * test calls settle() so that queued work has run before it checks.
 */
#pragma once
// The CONTACTS page over the real list holders: a contact holder over a scripted
// repository and a real contacts file, a colleague holder over a scripted colleague
// list, the virtual clock, and ports that write down what the page asked for.

#include <QApplication>
#include <QListView>
#include <QTest>
#include <memory>

#include "../../../app_storage/app_storage_fixture.h"
#include "core/time/virtual_clock.h"
#include "features/contacts/presentation/bloc/contact_bloc.h"
#include "features/contacts/presentation/bloc/tab_cubit.h"
#include "features/contacts/presentation/bloc/teammate_bloc.h"
#include "features/contacts/presentation/pages/contacts_page.h"
#include "features/dial/presentation/widgets/dial_ports.h"
#include "components/widget_view.h"

namespace contacts_test {

using namespace contacts;

// Fills both phone fields with one number built from the id, so id "1" gives "+15550101". The
// entity follows the type: "CRM" gives "Candidate", any other type gives "Local". Tests that need
// a contact without numbers have to empty the fields afterwards.
inline entities::Contact contact(const QString& id, const QString& first, const QString& last, const QString& type,
                                 std::optional<QString> createdBy = std::nullopt) {
  entities::Contact c;
  c.id = id;
  c.firstName = first;
  c.lastName = last;
  c.type = type;
  c.entity = type == QLatin1String("CRM") ? std::optional<QString>(QStringLiteral("Candidate")) : QStringLiteral("Local");
  c.createdByUserId = createdBy;
  c.createdByUserName = QStringLiteral("Ada Admin");
  c.phoneNumbers = {QStringLiteral("+1555010") + id};
  entities::NonCrmPhonesTypes phone;
  phone.number = c.phoneNumbers.front();
  c.phones = std::vector<std::optional<entities::NonCrmPhonesTypes>>{phone};
  return c;
}

// Names, role and extension left out stay absent rather than empty, which lets a test tell a
// missing extension from a given one.
inline entities::Teammate colleague(const QString& id, std::optional<QString> first, std::optional<QString> last,
                                    std::optional<QString> role = std::nullopt, std::optional<QString> ext = std::nullopt) {
  entities::Teammate t;
  t.id = id;
  t.firstName = std::move(first);
  t.lastName = std::move(last);
  t.role = std::move(role);
  t.extension = std::move(ext);
  return t;
}

// Serves the stored pages given; nothing of the network.
class QuietContactRepository : public ContactRepository {
 public:
  // Reads stored at the moment of the call, so a test that wants contacts on the first show fills
  // it before open().
  ContactListStream::Ptr getContacts() override { return ContactListStream::of({stored}); }
  ContactListStream::Ptr fetchContactsWithFilters(bool, qint64) override { return ContactListStream::of({ContactList{}}); }
  ContactListStream::Ptr fetchContactPeriodically(QString, qint64, QString) override {
    return ContactListStream::of({ContactList{}});
  }
  ContactListStream::Ptr fetchContactWithMoreFilters(qint64, QStringList, MoreFilters) override {
    return ContactListStream::of({ContactList{}});
  }
  QCoro::Task<qint64> fetchContactCount(bool) override { co_return qint64(stored.size()); }
  QCoro::Task<ContactList> fetchContacts(bool, qint64, qint64, std::optional<QString>) override { co_return ContactList{}; }
  // Reports success for whatever id it gets and leaves stored as it was. The text is what the
  // deletion test expects to see as a toast.
  QCoro::Task<Result<bool>> deleteContact(QString) override {
    co_return Result<bool>::success(true, QStringLiteral("Contact deleted successfully"));
  }
  void saveContacts(const ContactList&) override {}
  bool isLoadingMore() const override { return false; }
  std::optional<entities::Contact> firstStoredContact() const override { return std::nullopt; }
  void deleteAllStoredContacts() override {}
  ContactList stored;
};

// The colleagues given, searched by name and filtered by role, at once.
class ScriptedColleagues : public TeammateRepository {
 public:
  std::unique_ptr<TeammateListStream> getTeammates(TeammateQuery) override { return std::make_unique<TeammateListStream>(); }
  QCoro::Task<std::vector<Teammate>> getFilteredTeammates(TeammateQuery q) override { co_return pick(q); }
  QCoro::Task<void> saveTeammates(std::vector<Teammate>) override { co_return; }
  // The attempt is counted before the failure is thrown, so syncs includes failed ones. The fails
  // flag acts here and not in getFilteredTeammates(), which still answers from the list.
  QCoro::Task<std::vector<Teammate>> syncTeammates(TeammateQuery q) override {
    ++syncs;
    if (fails) throw std::runtime_error("offline");
    co_return pick(q);
  }
  // Keeps the order of list, so any sorting a test sees was done by the code under test. A missing
  // or empty search, or a missing or empty role list, lets everyone through.
  std::vector<Teammate> pick(const TeammateQuery& q) const {
    std::vector<Teammate> out;
    for (const Teammate& t : list) {
      const QString name = t.firstName.value_or(QString()) + u' ' + t.lastName.value_or(QString());
      // Matches part of "first last" without regard to case: "ann" finds "Ann Bee", "zzz" finds
      // nobody.
      if (q.search && !q.search->isEmpty() && !name.contains(*q.search, Qt::CaseInsensitive)) continue;
      // Compares the whole role text, ignoring case. A colleague without a role counts as having
      // an empty one, and so drops out of a filter that names roles.
      if (q.roles && !q.roles->isEmpty() && !q.roles->contains(t.role.value_or(QString()), Qt::CaseInsensitive)) continue;
      out.push_back(t);
    }
    return out;
  }
  std::vector<Teammate> list;
  bool fails = false;
  int syncs = 0;
};

// Stands in for the contact form and answers at once with a preset value. The answers start as
// nullopt, which the page takes as a form left without saving. open() and create() share one
// counter; edit() notes the contact's id instead.
class RecordingForm : public dial::ContactFormOpener {
 public:
  QCoro::Task<std::optional<entities::Contact>> open(QString) override {
    ++opened;
    co_return saved;
  }
  QCoro::Task<std::optional<QString>> create() override {
    ++opened;
    co_return createAnswer;
  }
  QCoro::Task<std::optional<QString>> edit(entities::Contact c) override {
    edited << c.id;
    co_return editAnswer;
  }
  int opened = 0;
  QStringList edited;
  std::optional<entities::Contact> saved;
  std::optional<QString> createAnswer;
  std::optional<QString> editAnswer;
};

class ContactsPageFixture : public storage_test::StorageTest {
 protected:
  // The holders take raw pointers to storage and presence, so both must exist first and outlive
  // them. The ports are only filled in here; the page receives them in open().
  void SetUp() override {
    storage = start();
    repo = std::make_shared<QuietContactRepository>();
    colleagues = std::make_shared<ScriptedColleagues>();
    ContactBlocDeps deps;
    deps.storage = storage.get();
    // Hands out the same repository each time, so a test can change repo->stored after the holder
    // has been built.
    deps.makeRepository = [r = repo] { return r; };
    deps.privateAndSharedOnly = [] { return false; };
    deps.isLoggedIn = [] { return true; };
    deps.isAppActive = [] { return true; };
    contactsHolder = std::make_unique<ContactBloc>(nullptr, deps);
    TeammateBlocPorts tp;
    tp.storage = storage.get();
    tp.syncRepository = colleagues;
    tp.getRepository = colleagues;
    tp.presence = &presence;
    // Answers with no statuses, so a presence dot in a test has to come from presence.setStatus().
    tp.queryPresence = [](QStringList) -> QCoro::Task<std::vector<graphql::UserPresenceStatus>> {
      co_return std::vector<graphql::UserPresenceStatus>{};
    };
    tp.isLoggedIn = [] { return true; };
    teammatesHolder = std::make_unique<TeammateBloc>(std::move(tp));
    // Returns the viewer as it is when asked. A right withdrawn while the page is open, such as
    // viewer.sms, therefore counts at the next question.
    ports.viewer = [this] { return viewer; };
    ports.sentToContacts = [this](const ContactCommand& c) { contactEvents.push_back(c); };
    ports.sentToTeammates = [this](const TeammateCommand& c) { teammateEvents.push_back(c); };
    ports.contactCacheEmpty = [this] { return cacheEmpty; };
    ports.openContactFilter = [this] { asked << QStringLiteral("contact filter"); };
    ports.openTeamFilter = [this] { asked << QStringLiteral("team filter"); };
    // Writes the ids in the order received, for example "share p2,p1", so a test can check the
    // sorting as well as the choice.
    ports.openBulkSharing = [this](std::vector<entities::Contact> l) {
      QStringList ids;
      for (const auto& c : l) ids << c.id;
      asked << QStringLiteral("share ") + ids.join(u',');
    };
    // Keeps the view reference without showing it; a test builds the dialog from it with
    // ui::buildView().
    ports.showModal = [this](core::navigation::ViewRef v) { modal = v; };
    ports.dismissModal = [this] { asked << QStringLiteral("dismiss modal"); };
    ports.makeCall = [this](const Json& p) { calls.push_back(p); };
    ports.navigateToKeypad = [this] { asked << QStringLiteral("keypad"); };
    ports.openDetails = [this](const QString& location, const Json& extra) { opened.push_back({location, extra}); };
    ports.track = [this](const QString& e, const QString& source) { tracked << e + QStringLiteral(" / ") + source; };
    // Folds a toast into one string: the text, then " [button]" if there is a button, then the
    // duration if it is not zero. Examples are "Contact saved successfully [Ok]" and "Please wait,
    // deleting contact in progress 2000ms".
    ports.toast = [this](const QString& text, const QString& button, int ms) {
      toasts << text + (button.isEmpty() ? QString() : QStringLiteral(" [") + button + u']') +
                    (ms ? QStringLiteral(" %1ms").arg(ms) : QString());
    };
    ports.openUrl = [this](const QString& url) { urls << url; };
    ports.openSms = [this](const entities::Contact& c) { sms << c.id; };
    ports.refetchContact = [this](QString id) -> QCoro::Task<bool> {
      refetched << id;
      co_return refetchFinds;
    };
    ports.contactForm = &form;
  }
  // The page goes first because it holds raw pointers to both holders. The recording lists are
  // declared after page and would be destroyed before it, so closing it here means a port called
  // on the way out still finds them.
  void TearDown() override {
    page.reset();
    contactsHolder.reset();
    teammatesHolder.reset();
  }
  // Can be called again after page.reset() to play a second visit over the same holders. The fixed
  // size gives the list a known height, which the scrolling and painting tests depend on.
  void open() {
    page = std::make_unique<ContactsPage>(tab, contactsHolder.get(), teammatesHolder.get(), ports);
    page->resize(400, 700);
    page->show();
    settle();
  }
  // Qt events can queue work on the clock and the clock can queue Qt events, so the two take turns
  // for ten rounds. The timing tests rely on the virtual time staying where it was.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      QApplication::processEvents();
      clock.flush();
    }
  }
  // Pushes a list straight into the contact holder, past the repository, as if a new page of
  // contacts had arrived.
  void publish(const ContactList& list) {
    contactsHolder->addContactsToController(SharedContactList(list));
    settle();
  }
  template <class E>
  int countContact() const {
    int n = 0;
    for (const auto& c : contactEvents) n += std::holds_alternative<E>(c);
    return n;
  }
  template <class E>
  int countTeammate() const {
    int n = 0;
    for (const auto& c : teammateEvents) n += std::holds_alternative<E>(c);
    return n;
  }
  // Copies the matching commands out in the order they were sent, for tests that look at the
  // contents and not just the number.
  template <class E>
  std::vector<E> contactEventsOf() const {
    std::vector<E> out;
    for (const auto& c : contactEvents)
      if (const E* e = std::get_if<E>(&c)) out.push_back(*e);
    return out;
  }

  // The clock and its scope are declared first, so they are in place before the other members here
  // are built and are destroyed after them.
  core::time::VirtualClock clock{1'750'000'000'000'000LL};
  core::time::ScopedClock scoped{clock};
  std::unique_ptr<app_storage::AppStorage> storage;
  std::shared_ptr<QuietContactRepository> repo;
  std::shared_ptr<ScriptedColleagues> colleagues;
  InProcessPresenceSource presence;
  std::unique_ptr<ContactBloc> contactsHolder;
  std::unique_ptr<TeammateBloc> teammatesHolder;
  TabCubit tab;
  ContactsPagePorts ports;
  RecordingForm form;
  // The signed-in user "me" is neither an administrator nor a supervisor, may send messages and
  // may not share contacts.
  ContactViewer viewer{QStringLiteral("me"), false, {}, true, false};
  bool cacheEmpty = false;
  bool refetchFinds = true;
  std::unique_ptr<ContactsPage> page;
  std::vector<ContactCommand> contactEvents;
  std::vector<TeammateCommand> teammateEvents;
  std::vector<Json> calls;
  std::vector<std::pair<QString, Json>> opened;
  // Holds the last view shown. A test that expects a second dialog resets it first, so that the
  // old one is not mistaken for the new.
  core::navigation::ViewRef modal;
  QStringList asked, tracked, toasts, urls, sms, refetched;
};

}  // namespace contacts_test
