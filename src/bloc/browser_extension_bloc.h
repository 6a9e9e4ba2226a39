/*
 * Declares the events, the single state struct and the class that links them. An event goes in
 * through add(), and its handler emits a state whose kind tells which of the payload fields is
 * filled. Events and states are plain values compared member by member.
 */
#pragma once
// The browser extension's state holder: reads the extension's requests (dial,
// sign-in hand-over, open contact), drops repeats within 5 s, and sends the
// client's open-in-CRM requests, falling back to the browser when no extension
// answers within 3 s.

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "core/bloc/bloc.h"
#include "platform/browser_extension/browser_extension_manager.h"

namespace launcher {
class UrlLauncher;
}

namespace bloc {

struct BrowserExtensionInitEvent {
  bool operator==(const BrowserExtensionInitEvent&) const = default;
};
struct BrowserExtensionContentStateEvent {
  QString actionType;
  QJsonObject data;
  static BrowserExtensionContentStateEvent openBullhornContactInCrm(const QString& deeplinkUrl, const QString& firstName,
                                                                    const QString& lastName, const QString& entityName,
                                                                    const QString& entityColor, bool openNote = false);
  // Puts actionType and data side by side under a fixed type of contentStateEvent.
  QJsonObject toJson() const;
  bool operator==(const BrowserExtensionContentStateEvent&) const = default;
};
struct BrowserExtensionSendMessageEvent {
  QJsonObject message;
  bool operator==(const BrowserExtensionSendMessageEvent&) const = default;
};
struct BrowserExtensionDialEvent {
  QString contactId, contactName, phoneNumber;
  std::optional<QString> contactFirstName, contactLastName, contactDeepLinkUrl;
  bool operator==(const BrowserExtensionDialEvent&) const = default;
};
struct BrowserExtensionLoginEvent {
  QString token, refreshToken;
  // Stays 0 when the message has no usable whole number.
  qint64 expiresIn = 0;
  bool operator==(const BrowserExtensionLoginEvent&) const = default;
};
struct BrowserExtensionOpenCrmContactEvent {
  QString contactId, contactName;
  std::optional<QString> contactFirstName, contactLastName, contactDeepLinkUrl;
  bool operator==(const BrowserExtensionOpenCrmContactEvent&) const = default;
};

enum class BrowserExtensionStateKind { Initial, Connected, MessageSent, Error, Dial, Login, OpenCrmContact };

// The handlers build each state afresh, so nothing carries over from the one before.
struct BrowserExtensionState {
  BrowserExtensionStateKind kind = BrowserExtensionStateKind::Initial;
  QJsonObject message;  // MessageSent
  QString error;        // Error
  BrowserExtensionDialEvent dial;
  BrowserExtensionLoginEvent login;
  BrowserExtensionOpenCrmContactEvent openContact;
  bool operator==(const BrowserExtensionState&) const = default;
};

class BrowserExtensionBloc : public core::bloc::Bloc<BrowserExtensionState> {
 public:
  static constexpr qint64 kRepeatWindowMs = 5000;
  static constexpr std::chrono::milliseconds kFallbackDelay{3000};

  BrowserExtensionBloc(browser_extension::BrowserExtensionManager* manager, std::shared_ptr<launcher::UrlLauncher> launcher,
                       QObject* parent = nullptr);
  ~BrowserExtensionBloc() override;

  void handleExtensionMessage(const QJsonObject& message);
  // Not a plain query: a true result also records the time of the action, so call it once per
  // request.
  bool checkDuplicateAction(const QString& action);

 protected:
  void onClose() override;

 private:
  void parseError(const QString& error);

  // Raw pointer, never deleted here; onClose() calls its dispose(), so it must still exist then.
  browser_extension::BrowserExtensionManager* manager_;
  // May be null, in which case an unanswered request has no fallback.
  std::shared_ptr<launcher::UrlLauncher> launcher_;
  // Last accepted time of each action in milliseconds, keyed by the action's name.
  QHash<QString, qint64> lastActionTimes_;
  QMetaObject::Connection subscription_, unreadable_;
};

}  // namespace bloc
