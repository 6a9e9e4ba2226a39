/*
 * Pushes the contact form as a routed page and lets callers await what it hands back. open(),
 * create(), edit() and addToExistingContact() pack their input into a JSON extra and go through
 * pushForm(); formPage() reads the same keys when the route is built, so both sides must agree on
 * "contact", "phoneNumber" and "addToExisting". The form closes by popping the route with a
 * result, which resumes the waiting coroutine. installContactForm() registers the route and hands
 * the one wiring object to the keypad, the call history and the CONTACTS page.
 */
#include "app/contact_form_wiring.h"

#include "app/review_contact_wiring.h"

#include <QTimer>
#include <coroutine>
#include <memory>

#include "app/app_router.h"
#include "bloc/user_bloc.h"
#include "components/app_message.h"
#include "core/navigation/navigator.h"
#include "features/contacts/presentation/bloc/non_crm_contact_bloc.h"
#include "features/contacts/presentation/pages/add_edit_contact_screen.h"
#include "features/contacts/presentation/pages/add_to_existing_contact_sheet.h"
#include "features/contacts/presentation/pages/contacts_page_ports.h"
#include "loggers/app_logger.h"

namespace app {

namespace {

// The result a pushed page hands back, awaited by the opener.
struct PageOutcome {
  Json value;
  bool done = false;
  // Null until pushForm() suspends, so the callback can tell whether there is a coroutine to
  // resume.
  std::coroutine_handle<> waiter;
};

// If the result arrived before the co_await, await_ready() is true and the coroutine runs on
// without suspending; otherwise the callback finds the handle stored here. There is room for one
// waiter.
struct PageOutcomeAwaiter {
  std::shared_ptr<PageOutcome> s;
  bool await_ready() const noexcept { return s->done; }
  void await_suspend(std::coroutine_handle<> h) noexcept { s->waiter = h; }
  Json await_resume() const { return s->value; }
};

// Text passes through unchanged and true becomes "Success"; everything else, null and false
// included, counts as no result.
std::optional<QString> textOf(const Json& result) {
  if (result.is_string()) return QString::fromStdString(result.get<std::string>());
  if (result.is_boolean() && result.get<bool>()) return QStringLiteral("Success");
  return std::nullopt;
}

// Passed to the sheet's holder as a function, not as a finished value. Without a user holder the
// viewer keeps its defaults; without a stored user only the admin flag is filled in.
non_crm_contact::NonCrmViewer viewerNow() {
  non_crm_contact::NonCrmViewer v;
  auto* user = bloc::UserBloc::instance();
  if (!user) return v;
  v.isAdmin = user->isAdmin();
  if (const std::optional<auth::User> stored = user->storedUser()) {
    v.userId = stored->id;
    if (stored->supervisedTeamIds)
      for (const auto& id : *stored->supervisedTeamIds)
        if (id) v.supervisedTeamIds << *id;
  }
  return v;
}

// Each key is used only when it is present with the expected type, so a wrong extra costs that one
// value and the form still opens.
QWidget* formPage(const PageInput& in) {
  std::optional<entities::Contact> contact;
  const Json& extra = in.extra;
  if (extra.is_object() && extra.contains("contact") && extra["contact"].is_object()) {
    try {
      contact = entities::Contact::fromJson(extra["contact"]);
    } catch (const std::exception& e) {
      app_logger::Log::e(QStringLiteral("ContactForm: unreadable contact: ") + QString::fromUtf8(e.what()));
    }
  }
  std::optional<QString> phone;
  if (extra.is_object() && extra.contains("phoneNumber") && extra["phoneNumber"].is_string())
    phone = QString::fromStdString(extra["phoneNumber"].get<std::string>());
  std::optional<bool> addToExisting;
  if (extra.is_object() && extra.contains("addToExisting") && extra["addToExisting"].is_boolean())
    addToExisting = extra["addToExisting"].get<bool>();
  non_crm_contact::AddEditContactPorts ports;
  ports.review = ContactFormWiring::program().reviewOpener();
  // No text becomes JSON null, which textOf() turns back into no text, so the awaiting caller can
  // tell a form that was left from one that gave a result.
  ports.close = [](std::optional<QString> result) {
    auto* r = core::navigation::router();
    if (!r) return;
    r->popWithResult(result ? Json(result->toStdString()) : Json());
  };
  ports.toast = [](const QString& text) { AppMessage::showToast(text); };
  ports.sharedContactSetting = [] {
    auto* user = bloc::UserBloc::instance();
    const auto settings = user ? user->userSettings() : std::nullopt;
    return settings && settings->sharedContact.value_or(false);
  };
  ports.accessToCrmContacts = [] {
    auto* user = bloc::UserBloc::instance();
    return user && user->isAccessToCRMContacts();
  };
  return new non_crm_contact::AddEditContactScreen(addToExisting, std::move(contact), std::move(phone), std::move(ports));
}

}  // namespace

ContactFormWiring& ContactFormWiring::program() {
  static ContactFormWiring wiring;
  return wiring;
}

QCoro::Task<std::optional<QString>> ContactFormWiring::pushForm(Json extra) {
  auto* r = core::navigation::router();
  if (!r) co_return std::nullopt;
  // Shared between the callback and the coroutine, so neither depends on the other still holding
  // it.
  auto outcome = std::make_shared<PageOutcome>();
  r->pushForResult(QStringLiteral("/contact/edit"), extra, [outcome](const Json& result) {
    // Only the first result counts; a second one must not resume the same coroutine again.
    if (outcome->done) return;
    outcome->value = result;
    outcome->done = true;
    // Resumed on a later turn, once the router has finished removing the page.
    if (outcome->waiter) QTimer::singleShot(0, [outcome] { outcome->waiter.resume(); });
  });
  // Named first: a temporary holding a shared pointer inside co_await is destroyed twice by g++ 12.
  PageOutcomeAwaiter awaiter{outcome};
  const Json result = co_await awaiter;
  co_return textOf(result);
}

// The form's text only decides whether a contact is returned. That contact is built here from the
// number passed in: "5550100" gives one with just that phone, an empty number gives a default
// contact.
QCoro::Task<std::optional<entities::Contact>> ContactFormWiring::open(QString phoneNumber) {
  Json extra = Json::object();
  if (!phoneNumber.isEmpty()) extra["phoneNumber"] = phoneNumber.toStdString();
  const std::optional<QString> result = co_await pushForm(std::move(extra));
  if (!result) co_return std::nullopt;
  entities::Contact saved;
  if (!phoneNumber.isEmpty()) saved.phoneNumbers = {phoneNumber};
  co_return saved;
}

QCoro::Task<std::optional<QString>> ContactFormWiring::create() { co_return co_await pushForm(Json::object()); }

QCoro::Task<std::optional<QString>> ContactFormWiring::edit(entities::Contact contact) {
  Json extra = Json::object();
  extra["contact"] = contact.toJson();
  co_return co_await pushForm(std::move(extra));
}

QCoro::Task<std::optional<QString>> ContactFormWiring::addToExistingContact(entities::Contact contact, QString number) {
  Json extra = Json::object();
  extra["contact"] = contact.toJson();
  extra["addToExisting"] = true;
  // Set even when the number is empty, unlike in open(), so the form then receives an empty text
  // and not a missing one.
  extra["phoneNumber"] = number.toStdString();
  co_return co_await pushForm(std::move(extra));
}

QWidget* ContactFormWiring::content(const QString& calleePhone, QWidget* parent) {
  auto* holder = new non_crm_contact::NonCrmContactBloc(viewerNow);
  non_crm_contact::AddToExistingSheetPorts ports;
  ports.openForm = [](entities::Contact contact, QString number) {
    return ContactFormWiring::program().addToExistingContact(std::move(contact), std::move(number));
  };
  ports.toast = [](const QString& text, const QString& button) {
    ToastOptions o;
    o.btnTitle = button;
    AppMessage::showToast(text, o);
  };
  return new non_crm_contact::AddToExistingContactSheet(calleePhone, holder, std::move(ports), parent);
}

void installContactForm() {
  ContactFormWiring& wiring = ContactFormWiring::program();
  // Similar contacts go to the duplicate review, whose merge opens from it.
  installReviewContact();
  // The openers handed out below all point to the function-static wiring, so they stay valid while
  // the program runs.
  wiring.setReviewOpener(&reviewSimilarContactsOpener());
  AppRouter::registerPage(QStringLiteral("/contact/edit"), formPage);
  dial::DialPorts::program().contactForm = wiring.contactForm();
  call_activity::CallsPagePorts::program().rows.contactForm = wiring.contactForm();
  call_activity::CallsPagePorts::program().rows.addToExisting = wiring.addToExisting();
  contacts::ContactsPagePorts::program().contactForm = wiring.contactForm();
}

}  // namespace app
