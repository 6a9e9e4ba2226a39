/*
 * Opens the duplicate review and the contact merge as pushed screens and lets the caller await
 * what they closed with. The contacts are stored in a pending map under a fresh key, the route is
 * pushed with just that key, and the page builder takes the entry out and moves the contacts into
 * the screen. Closing pops the route with a JSON result, which the router's callback turns back
 * into an optional string and uses to wake the waiting coroutine. A merge started from the review
 * takes the same path, so the entry must be stored before the push.
 */
#include "app/review_contact_wiring.h"

#include <QCoro/QCoroSignal>
#include <map>

#include "app/app_router.h"
#include "app/contacts_page_wiring.h"
#include "bloc/app_bloc.h"
#include "bloc/nav_manager.h"
#include "bloc/user_bloc.h"
#include "components/app_message.h"
#include "core/navigation/navigator.h"
#include "features/contacts/presentation/pages/merge_contact_screen.h"
#include "features/contacts/presentation/pages/review_contact_screen.h"
#include "features/contacts/presentation/pages/review_similar_contacts_opener.h"
#include "loggers/app_logger.h"

namespace app {

namespace {

const QString kReviewRoute = QStringLiteral("/contact/review-similar-contacts");
const QString kMergeRoute = QStringLiteral("/contact/merge-contact");

// What a pushed screen closed with, handed from the router's result callback to the
// coroutine that pushed it.
class ScreenResult : public QObject {
  Q_OBJECT
 public:
  std::optional<QString> value;
  // Set before the signal goes out, so that a result arriving while the push is still running is
  // seen without waiting.
  bool done = false;
 Q_SIGNALS:
  void arrived();
};

// The screens' inputs stay in memory between the push and the page's construction: the
// contacts are handed over whole, not through their JSON form.
struct ReviewInput {
  entities::Contact candidate;
  std::vector<entities::Contact> similar;
};
struct MergeInput {
  entities::Contact newContact;
  entities::Contact existing;
};
std::map<qint64, ReviewInput>& pendingReviews() {
  static std::map<qint64, ReviewInput> m;
  return m;
}
std::map<qint64, MergeInput>& pendingMerges() {
  static std::map<qint64, MergeInput> m;
  return m;
}
// Starts at 1, so the 0 that keyOf() gives for a bad key matches no entry. Both maps draw from
// this counter, so a key belongs to one entry in one of them.
qint64 nextKey() {
  static qint64 key = 0;
  return ++key;
}

// No result becomes JSON null, which is not a string, so pushAndWait() reads it back as an empty
// value.
Json resultJson(const std::optional<QString>& result) { return result ? Json(result->toStdString()) : Json(); }

void closeTop(std::optional<QString> result) {
  if (auto* r = core::navigation::router()) r->popWithResult(resultJson(result));
}

// Pushes the route for a result and waits until the screen is gone.
QCoro::Task<std::optional<QString>> pushAndWait(QString route, qint64 key) {
  // Without a router no page will collect the contacts. The key alone does not tell which map
  // holds them, so it is erased from both.
  auto* r = core::navigation::router();
  if (!r) {
    pendingReviews().erase(key);
    pendingMerges().erase(key);
    co_return std::nullopt;
  }
  auto result = std::make_shared<ScreenResult>();
  // The coroutine holds the lasting reference: if it is destroyed while waiting, a late callback
  // finds nothing and returns.
  std::weak_ptr<ScreenResult> weak = result;
  auto onResult = [weak](const Json& json) {
    auto live = weak.lock();
    if (!live) return;
    if (json.is_string()) live->value = QString::fromStdString(json.get<std::string>());
    live->done = true;
    Q_EMIT live->arrived();
  };
  r->pushForResult(route, Json{{"key", key}}, onResult);
  // The signal is not repeated, so waiting after it has already been emitted would hang.
  if (!result->done) co_await qCoro(result.get(), &ScreenResult::arrived);
  co_return result->value;
}

qint64 keyOf(const PageInput& in) {
  const auto it = in.extra.find("key");
  return it != in.extra.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

// Not a coroutine itself: the pair is stored first, then pushAndWait()'s task is passed on to the
// caller.
QCoro::Task<std::optional<QString>> openMerge(entities::Contact newContact, entities::Contact existing) {
  const qint64 key = nextKey();
  pendingMerges()[key] = MergeInput{std::move(newContact), std::move(existing)};
  return pushAndWait(kMergeRoute, key);
}

QWidget* reviewPage(const PageInput& in) {
  // Taking the entry out makes a key good for one construction; building the page again with the
  // same key logs an error and gives no page.
  auto node = pendingReviews().extract(keyOf(in));
  if (node.empty()) {
    app_logger::Log::e(QStringLiteral("Router: ") + kReviewRoute + QStringLiteral(" opened without its contacts"));
    return nullptr;
  }
  contacts::ReviewContactPorts ports;
  ports.viewer = programContactViewer;
  ports.toast = [](const QString& text) { AppMessage::showToast(text); };
  ports.showModal = [](core::navigation::ViewRef view) {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::AppShowModalEvent{std::move(view)});
  };
  ports.dismissModal = [] {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::AppDismissModalEvent{false});
  };
  ports.openUrl = openRecordLink;
  ports.openMerge = openMerge;
  ports.close = closeTop;
  ReviewInput input = std::move(node.mapped());
  return new contacts::ReviewContactScreen(std::move(input.candidate), std::move(input.similar), std::move(ports));
}

QWidget* mergePage(const PageInput& in) {
  auto node = pendingMerges().extract(keyOf(in));
  if (node.empty()) {
    app_logger::Log::e(QStringLiteral("Router: ") + kMergeRoute + QStringLiteral(" opened without its contacts"));
    return nullptr;
  }
  contacts::MergeContactPorts ports;
  // Asked anew on each call, so it follows the current session; with no session the answer is no.
  ports.isAdmin = [] {
    auto* user = bloc::UserBloc::instance();
    return user && user->isAdmin();
  };
  ports.toast = [](const QString& text) { AppMessage::showToast(text); };
  ports.close = closeTop;
  MergeInput input = std::move(node.mapped());
  return new contacts::MergeContactScreen(std::move(input.newContact), std::move(input.existing), std::move(ports));
}

class ProgramReviewOpener final : public contacts::ReviewSimilarContactsOpener {
 public:
  QCoro::Task<std::optional<QString>> open(entities::Contact candidate, std::vector<entities::Contact> similar) override {
    // The route needs its builder before it is pushed, so the screens are registered here rather
    // than relying on start-up.
    installReviewContact();
    const qint64 key = nextKey();
    // A copy of its own: the form's contact stays the form's.
    pendingReviews()[key] = ReviewInput{std::move(candidate), std::move(similar)};
    return pushAndWait(kReviewRoute, key);
  }
};

}  // namespace

contacts::ReviewSimilarContactsOpener& reviewSimilarContactsOpener() {
  static ProgramReviewOpener opener;
  return opener;
}

// Runs on every open(); the checks keep a page that is already registered instead of replacing it.
void installReviewContact() {
  if (!AppRouter::hasPage(kReviewRoute)) AppRouter::registerPage(kReviewRoute, reviewPage);
  if (!AppRouter::hasPage(kMergeRoute)) AppRouter::registerPage(kMergeRoute, mergePage);
}

}  // namespace app

#include "review_contact_wiring.moc"
