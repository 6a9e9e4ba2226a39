/*
 * Carries the browser extension traffic in both directions. Messages read by the manager arrive in
 * handleExtensionMessage, which turns them into typed events; their handlers filter repeats and
 * emit a matching state. Going out, a content request is sent with a callback and then waits, and
 * its link is launched in the browser if the callback has not set the shared flag by the end of
 * the wait. Parse failures take the outgoing path too, as an error message sent through the
 * manager.
 */
#include "bloc/browser_extension_bloc.h"

#include <cmath>

#include "core/coro/lifetime.h"
#include "core/time/clock.h"
#include "loggers/app_logger.h"
#include "platform/url_launcher/url_launcher.h"

namespace bloc {
namespace {

using app_logger::Log;
using K = BrowserExtensionStateKind;

BrowserExtensionState stateOf(BrowserExtensionStateKind k) {
  BrowserExtensionState s;
  s.kind = k;
  return s;
}

// A type of its own, so that handleExtensionMessage catches only badly typed members and lets
// other exceptions pass.
struct WrongType : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A text member: absent → nullopt; present but not text → the parse error.
std::optional<QString> text(const QJsonObject& o, const char* key) {
  // {"token": 5} throws for the key token, while a missing token and {"token": null} both give
  // nullopt.
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isString()) throw WrongType(std::string("type error: \"") + key + "\" is not a String");
  return v.toString();
}

// A number or a text read as a whole number; 0 for anything else. A fraction or a
// number beyond the 64-bit range is not one (and converting it would be undefined).
qint64 wholeNumber(const QJsonValue& v) {
  // JSON numbers arrive as doubles: 3600.0 gives 3600, 3600.5 gives 0. The upper bound is
  // exclusive because 2^63 itself does not fit in qint64, while -2^63 does.
  if (v.isDouble()) {
    const double d = v.toDouble();
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    return std::isfinite(d) && d == std::trunc(d) && d >= -kLimit && d < kLimit ? static_cast<qint64>(d) : 0;
  }
  bool ok = false;
  const qint64 n = v.toString().toLongLong(&ok);
  return ok ? n : 0;
}

}  // namespace

BrowserExtensionContentStateEvent BrowserExtensionContentStateEvent::openBullhornContactInCrm(
    const QString& deeplinkUrl, const QString& firstName, const QString& lastName, const QString& entityName,
    const QString& entityColor, bool openNote) {
  return {QStringLiteral("OPEN_BULLHORN_CONTACT_IN_CRM"),
          QJsonObject{{"deeplinkUrl", deeplinkUrl},
                      {"firstName", firstName},
                      {"lastName", lastName},
                      {"entityName", entityName},
                      {"entityColor", entityColor},
                      {"openNote", openNote}}};
}

QJsonObject BrowserExtensionContentStateEvent::toJson() const {
  return {{"type", "contentStateEvent"}, {"actionType", actionType}, {"data", data}};
}

BrowserExtensionBloc::BrowserExtensionBloc(browser_extension::BrowserExtensionManager* manager,
                                           std::shared_ptr<launcher::UrlLauncher> launcher, QObject* parent)
    : Bloc(BrowserExtensionState{}, parent), manager_(manager), launcher_(std::move(launcher)) {
  subscription_ = QObject::connect(manager_, &browser_extension::BrowserExtensionManager::extensionMessages, this,
                                   [this](const QJsonObject& m) { handleExtensionMessage(m); });
  unreadable_ = QObject::connect(manager_, &browser_extension::BrowserExtensionManager::unreadableMessage, this,
                                 [this](const QString& e) { parseError(e); });

  on<BrowserExtensionInitEvent>([this](const BrowserExtensionInitEvent&) {
    try {
      manager_->startServer();
      emit(stateOf(K::Connected));
    } catch (const std::exception& e) {
      auto s = stateOf(K::Error);
      s.error = QString::fromUtf8(e.what());
      emit(s);
    }
  });
  on<BrowserExtensionContentStateEvent>([this](BrowserExtensionContentStateEvent e) -> QCoro::Task<> {
    // Taken before the first suspension, because the bloc may be destroyed while the coroutine
    // sleeps or the callback is pending.
    auto alive = guard();
    QJsonObject message = e.toJson();
    QJsonObject data = message.value("data").toObject();
    if (!data.contains("openNote")) data.insert("openNote", false);
    message.insert("data", data);
    // Shared rather than local, since the callback may run after this coroutine has returned and
    // its frame is gone.
    auto answered = std::make_shared<bool>(false);
    try {
      manager_->sendAndRegisterCallback(message, [this, answered, message, alive](const QJsonObject&) {
        *answered = true;
        if (!alive) return;
        // Emitted again: a fresh value so listeners see the answer.
        auto s = stateOf(K::MessageSent);
        s.message = message;
        // Initial goes in between because this MessageSent equals the one emitted right after
        // sending, and states compare by value.
        emit(stateOf(K::Initial));
        emit(s);
      });
    } catch (const std::exception& ex) {
      auto s = stateOf(K::Error);
      s.error = QString::fromUtf8(ex.what());
      emit(s);
      co_return;
    }
    auto sent = stateOf(K::MessageSent);
    sent.message = message;
    emit(sent);
    co_await core::time::sleep(kFallbackDelay);
    // An answer at 2.9 s sets the flag and ends the handler here; one at 3.1 s comes after the
    // fallback has started.
    if (!alive || *answered) co_return;
    const QString url = data.value("deeplinkUrl").toString();
    if (url.isEmpty() || !launcher_) co_return;
    // The fallback opens the contact in the browser, and only through the launcher's checks.
    try {
      co_await launcher_->launch(url);
    } catch (const std::exception& ex) {
      Log::e(QStringLiteral("BrowserExtensionBloc: fallback failed: ") + QString::fromUtf8(ex.what()));
    }
  });
  on<BrowserExtensionSendMessageEvent>([this](const BrowserExtensionSendMessageEvent& e) {
    manager_->sendMessage(e.message);
    auto s = stateOf(K::MessageSent);
    s.message = e.message;
    emit(s);
  });
  on<BrowserExtensionDialEvent>([this](const BrowserExtensionDialEvent& e) {
    if (!checkDuplicateAction(QStringLiteral("MAKE_DIAL_CALL"))) return;
    auto s = stateOf(K::Dial);
    s.dial = e;
    emit(s);
  });
  on<BrowserExtensionLoginEvent>([this](const BrowserExtensionLoginEvent& e) {
    if (!checkDuplicateAction(QStringLiteral("EXTENSION_LOGIN"))) return;
    auto s = stateOf(K::Login);
    s.login = e;
    emit(s);
  });
  on<BrowserExtensionOpenCrmContactEvent>([this](const BrowserExtensionOpenCrmContactEvent& e) {
    if (!checkDuplicateAction(QStringLiteral("OPEN_CRM_CONTACT"))) return;
    auto s = stateOf(K::OpenCrmContact);
    s.openContact = e;
    emit(s);
  });
}

BrowserExtensionBloc::~BrowserExtensionBloc() {
  // Disconnecting a connection already cut by onClose just returns false.
  QObject::disconnect(subscription_);
  QObject::disconnect(unreadable_);
}

void BrowserExtensionBloc::onClose() {
  // Disconnected first, so that nothing the manager emits while it is being disposed of reaches
  // the handlers.
  QObject::disconnect(subscription_);
  QObject::disconnect(unreadable_);
  manager_->dispose();
}

void BrowserExtensionBloc::parseError(const QString& error) {
  // Queued as an event, not sent directly, so the reply also shows up as a MessageSent state.
  add(BrowserExtensionSendMessageEvent{QJsonObject{{"error", error}}});
}

void BrowserExtensionBloc::handleExtensionMessage(const QJsonObject& message) {
  const QJsonValue dataValue = message.value(QLatin1String("data"));
  if (!dataValue.isObject()) {
    parseError(QStringLiteral("type error: \"data\" is not a Map"));
    return;
  }
  const QJsonObject data = dataValue.toObject();
  try {
    // A missing action becomes empty text, matches no branch and is dropped without a reply; an
    // action that is not text is answered with an error.
    const QString action = text(data, "actionType").value_or(QString());
    if (action == QLatin1String("MAKE_DIAL_CALL")) {
      // The first three members fall back to empty text, while the optional ones keep nullopt, so
      // a listener can tell absent from empty.
      add(BrowserExtensionDialEvent{text(data, "contactId").value_or(QString()),
                                    text(data, "contactName").value_or(QString()),
                                    text(data, "phoneNumber").value_or(QString()), text(data, "contactFirstName"),
                                    text(data, "contactLastName"), text(data, "contactDeepLinkUrl")});
    } else if (action == QLatin1String("EXTENSION_LOGIN")) {
      add(BrowserExtensionLoginEvent{text(data, "token").value_or(QString()),
                                     text(data, "refreshToken").value_or(QString()),
                                     wholeNumber(data.value(QLatin1String("expiresIn")))});
    } else if (action == QLatin1String("OPEN_CRM_CONTACT")) {
      add(BrowserExtensionOpenCrmContactEvent{text(data, "contactId").value_or(QString()),
                                              text(data, "contactName").value_or(QString()),
                                              text(data, "contactFirstName"), text(data, "contactLastName"),
                                              text(data, "contactDeepLinkUrl")});
    }
  } catch (const WrongType& e) {
    parseError(QString::fromUtf8(e.what()));
  }
}

bool BrowserExtensionBloc::checkDuplicateAction(const QString& action) {
  const qint64 now = core::time::nowMicros() / 1000;
  auto it = lastActionTimes_.find(action);
  // The window is inclusive and counts from the last accepted action, as a refused one does not
  // move the time. Accepted at 1000 ms, a repeat at 6000 is refused and one at 6001 passes. The
  // key is the action alone, so a dial to another number within the window is refused too.
  if (it != lastActionTimes_.end() && now - *it <= kRepeatWindowMs) return false;
  lastActionTimes_.insert(action, now);
  return true;
}

}  // namespace bloc
