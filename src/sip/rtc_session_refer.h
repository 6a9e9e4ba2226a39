#pragma once
// Call transfer by REFER (RFC 3515) inside an established session: the
// subscriber that follows our REFER through the far end's NOTIFYs, and the
// notifier that reports the progress of the call a far-end REFER started.

#include "sip/event_manager/event_manager.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace sip {

class IncomingRequest;
class RTCSession;

// The dialog an attended transfer replaces (the consultation call).
struct ReplacesDialog {
  QString call_id;
  QString to_tag;
  QString from_tag;
};

// The options of refer.
struct ReferOptions {
  QStringList extraHeaders;
  // Its listeners are copied onto the subscriber.
  std::shared_ptr<EventManager> eventHandlers;
  std::optional<ReplacesDialog> replaces;
  // Filled in by refer from its own arguments.
  std::function<void()> onSuccess;
  std::function<void(const QString&)> onFailure;
};

class ReferSubscriber : public EventManager, public std::enable_shared_from_this<ReferSubscriber> {
 public:
  explicit ReferSubscriber(const std::shared_ptr<RTCSession>& session) : _session(session) {}

  // The CSeq number of the REFER once it has been sent; the key the NOTIFYs quote.
  std::optional<int> id;
  std::shared_ptr<RTCSession> session() const { return _session.lock(); }

  // Throws TypeError "Invalid target: " for a target with control characters;
  // nothing is sent then.
  void sendRefer(const QString& target, ReferOptions options);
  void receiveNotify(const std::shared_ptr<IncomingRequest>& request);

  // The value a Refer-To carries for the replaced dialog: one URI component.
  static QString encodeReplaces(const ReplacesDialog& dialog);

 private:
  void _failed(const ReferOptions& options, const QString& cause);
  std::weak_ptr<RTCSession> _session;
};

class ReferNotifier : public std::enable_shared_from_this<ReferNotifier> {
 public:
  ReferNotifier(const std::shared_ptr<RTCSession>& session, int id, int expires = 300)
      : _session(session), id(id), expires(expires) {}

  void notify(int code, const std::optional<QString>& reason = std::nullopt);
  bool isActive() const { return active; }

 private:
  std::weak_ptr<RTCSession> _session;

 public:
  int id;
  int expires;
  bool active = true;
};

// The Replaces value a Refer-To header parameter held, read with the grammar's
// Replaces rule and written again from its parts; absent when it does not
// parse or holds a control character.
std::optional<QString> rebuiltReplaces(const QString& decoded);

}  // namespace sip
