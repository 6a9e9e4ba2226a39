/*
 * Runs the real AddEditContactScreen and AddContactUseCase with scripted answers beneath them, so
 * no server is needed. A test fills the answers, gates and flags of a FormWindow first, then calls
 * open(), which builds the screen and hands it lambdas that write back into the same FormWindow. A
 * press on Save travels through the use case to ScriptedSaves, and the outcome comes back as a
 * toast, a dialog or closedWith. ScriptedPages stands apart from the form and feeds the sheet's
 * list.
 */
#pragma once
// The contact form and the add-to-existing sheet over scripted data: a repository that
// answers each save with the next scripted outcome (or holds it until released), a page
// source for the sheet, and a duplicate review that answers as told.

#include <QApplication>
#include <QTest>
#include <coroutine>
#include <deque>
#include <memory>

#include "components/root_host.h"
#include "features/contacts/presentation/bloc/add_contact_bloc.h"
#include "features/contacts/presentation/bloc/non_crm_contact_bloc.h"
#include "features/contacts/presentation/pages/add_edit_contact_screen.h"
#include "features/contacts/presentation/pages/review_similar_contacts_opener.h"
#include "utils/user_locale_provider.h"

namespace contact_form_test {

using namespace non_crm_contact;

// A waiting point a test releases.
struct Gate {
  bool open = false;
  // Room for one waiting coroutine: a gate may be awaited by only one at a time before its
  // release.
  std::coroutine_handle<> waiter;
  struct Awaiter {
    Gate* g;
    bool await_ready() const noexcept { return g->open; }
    void await_suspend(std::coroutine_handle<> h) noexcept { g->waiter = h; }
    void await_resume() const noexcept {}
  };
  Awaiter wait() { return Awaiter{this}; }
  // The gate opens before the waiter resumes and stays open, so later waits pass straight through.
  // Taking the handle out first means a second release() resumes nothing. The waiter runs inside
  // this call, up to its next suspension.
  void release() {
    open = true;
    if (auto h = std::exchange(waiter, {})) h.resume();
  }
};

inline NonCrmValues values(const Json& j) { return NonCrmValues::fromJson(j); }

inline Json similarJson(const char* id, const char* first, const char* last) {
  return Json{{"id", id}, {"firstName", first}, {"lastName", last}, {"entity", "Local"}, {"type", "Shared"}};
}

class ScriptedSaves final : public ContactRepository {
 public:
  // Used up front to back, one per save. A save with none left fails with "unscripted", so a
  // forgotten answer surfaces as an error message.
  std::deque<Result<NonCrmValues>> answers;
  Gate* hold = nullptr;  // when set, every save waits for it
  int saves = 0;
  QCoro::Task<Result<NonCrmValues>> addContact(graphql::InputNonCrmCreateContactInput, bool) override { return next(); }
  QCoro::Task<Result<NonCrmValues>> updateContact(graphql::InputNonCrmUpdateContactInput, bool) override { return next(); }

 private:
  QCoro::Task<Result<NonCrmValues>> next() {
    // Counted before the hold, so a test can see that a save has started while it is still
    // waiting.
    ++saves;
    if (hold) co_await hold->wait();
    if (answers.empty()) co_return Result<NonCrmValues>::failure(QStringLiteral("unscripted"));
    Result<NonCrmValues> r = answers.front();
    answers.pop_front();
    co_return r;
  }
};

class ScriptedReview final : public contacts::ReviewSimilarContactsOpener {
 public:
  // What open() hands back; nullopt stands for leaving the review without a result. Set it before
  // the review opens.
  std::optional<QString> answer;
  std::optional<entities::Contact> candidate;
  std::vector<entities::Contact> similar;
  int opened = 0;
  QCoro::Task<std::optional<QString>> open(entities::Contact c, std::vector<entities::Contact> s) override {
    ++opened;
    candidate = std::move(c);
    similar = std::move(s);
    co_return answer;
  }
};

// Pages of service-kept contacts, by offset; each fetch written down.
class ScriptedPages final : public ContactRemoteDataSource {
 public:
  std::vector<entities::Contact> all;
  std::vector<std::pair<QString, qint64>> asked;
  Gate* hold = nullptr;
  QCoro::Task<std::vector<entities::Contact>> fetchPrivateOrSharedContacts(QStringList, QStringList, QString text,
                                                                          qint64 offset) override {
    asked.emplace_back(text, offset);
    if (hold) co_await hold->wait();
    std::vector<entities::Contact> page;
    // Filtering comes before paging, so the offset counts matches, not all contacts. Only the
    // first name is searched, ignoring case, and an empty text matches everyone.
    for (const auto& c : all)
      if (text.isEmpty() || c.firstName.value_or(QString()).contains(text, Qt::CaseInsensitive)) page.push_back(c);
    // Both ends are clamped to the matches: with 61 of them, offset 50 gives 50 to 61, so 11
    // contacts, and an offset past the end gives an empty page.
    const auto from = std::min<size_t>(size_t(offset), page.size());
    const auto to = std::min<size_t>(from + 50, page.size());
    co_return std::vector<entities::Contact>(page.begin() + qsizetype(from), page.begin() + qsizetype(to));
  }
  QCoro::Task<Result<NonCrmValues>> addContact(graphql::InputNonCrmCreateContactInput, bool) override {
    co_return Result<NonCrmValues>::failure(QString());
  }
  QCoro::Task<Result<NonCrmValues>> updateContact(graphql::InputNonCrmUpdateContactInput, bool) override {
    co_return Result<NonCrmValues>::failure(QString());
  }
};

inline entities::NonCrmPhonesTypes phone(const char* name, const char* e164) {
  entities::NonCrmPhonesTypes p;
  p.name = QString::fromLatin1(name);
  p.e164number = QString::fromLatin1(e164);
  p.number = QString::fromLatin1(e164);
  return p;
}

inline entities::Contact person(const QString& id, const QString& first, const QString& last, const char* type = "Private") {
  entities::Contact c;
  c.id = id;
  c.firstName = first;
  c.lastName = last;
  c.type = QString::fromLatin1(type);
  c.entity = QStringLiteral("Local");
  c.companyName = QStringLiteral("Harbour Freight Ltd");
  c.emailAddress = QStringLiteral("maria.lopez@harbour.test");
  c.phones = std::vector<std::optional<entities::NonCrmPhonesTypes>>{phone("Primary phone", "+12125550142")};
  return c;
}

// One form in a window of its own with a dialog host, and what it closed with.
struct FormWindow {
  utils::FixedUserLocale locale{QStringLiteral("en-US")};
  // Declared after the locale it refers to, so it is destroyed before it.
  utils::ScopedUserLocaleProvider scopedLocale{locale};
  std::shared_ptr<ScriptedSaves> saves = std::make_shared<ScriptedSaves>();
  ScriptedReview review;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AddEditContactScreen* screen = nullptr;
  // Two layers: the outer one is empty until the form closes, the inner one is empty when it
  // closes without a result.
  std::optional<std::optional<QString>> closedWith;
  QStringList toasts;
  // Read through lambdas whenever the screen asks, so set both flags before open() if they are to
  // count from the start.
  bool sharing = true;
  bool crm = true;

  void open(std::optional<bool> addToExisting, std::optional<entities::Contact> contact, std::optional<QString> number,
            bool withReview = true) {
    RootHost::install(window.get());
    AddEditContactPorts p;
    p.review = withReview ? &review : nullptr;
    p.close = [this](std::optional<QString> r) { closedWith = r; };
    p.toast = [this](const QString& t) { toasts << t; };
    p.sharedContactSetting = [this] { return sharing; };
    p.accessToCrmContacts = [this] { return crm; };
    p.userLocale = [] { return QStringLiteral("en-US"); };
    p.useCase = std::make_shared<AddContactUseCase>(saves);
    // The window is the parent and deletes the screen; the pointer kept here owns nothing.
    screen = new AddEditContactScreen(addToExisting, std::move(contact), std::move(number), p, window.get());
    window->resize(400, 700);
    screen->setGeometry(window->rect());
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
  }
  // Runs the event loop for real milliseconds, so queued work and resumed coroutines can finish.
  void settle(int ms = 30) { QTest::qWait(ms); }
};

}  // namespace contact_form_test
