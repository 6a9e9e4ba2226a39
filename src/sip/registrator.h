#pragma once
// Keeps the user agent registered: REGISTER with its contact, refresh before
// expiry, the raised lifetime of a 423, unregister of this contact or of all.

#include "core/time/clock.h"
#include "sip/constants.h"
#include "sip/uri.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace sip {

class IncomingResponse;
class UA;

// Stands for a response when a REGISTER ended without one.
struct UnHandledResponse {
  int status_code;
  QString reason_phrase;
};

class Registrator {
 public:
  // A 2xx that does not list our contact is retried after this long.
  static constexpr core::time::Millis kUnlistedRetry{30000};

  explicit Registrator(UA& ua);
  ~Registrator();

  void register_();
  void unregister(bool all);
  void close();
  void onTransportClosed();
  bool registered() const { return _registered; }
  bool registering() const { return _registering; }

  const QString& contact() const { return _contact; }
  int expires() const { return _expires; }
  qint64 cseq() const { return _cseq; }
  const QString& callId() const { return _call_id; }
  bool refreshScheduled() const { return _registrationTimer.isActive(); }

 private:
  struct Outcome;
  void _performRegistration();
  void _onRegisterResponse(const std::shared_ptr<IncomingResponse>& response);
  void _registrationFailure(std::optional<int> status, const QString& reason, const QString& cause);
  void _unregistered(const std::shared_ptr<IncomingResponse>& response, const std::optional<QString>& cause);
  void _onRefreshTimer();
  void _storeCurrentRegistration(const IncomingResponse& response);
  void _send(const QStringList& headers, std::shared_ptr<class EventManager> handlers);

  UA& _ua;
  URI _registrar;
  int _expires;
  QString _call_id;
  qint64 _cseq = 0;
  URI _to_uri;
  core::time::Timer _registrationTimer;
  core::time::Timer _delayedStart;
  bool _registering = false;
  bool _registered = false;
  QString _contact;
  QStringList _extraHeaders;
  QString _extraContactParams;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace sip
