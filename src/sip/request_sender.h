#pragma once
// Sends one request through the right client transaction and answers a 401 or
// 407 once with digest credentials (once more when a later challenge says the
// nonce went stale), resending with the next CSeq.

#include "sip/digest_authentication.h"
#include "sip/event_manager/event_manager.h"

#include <memory>
#include <optional>

namespace sip {

class ClientTransaction;
class IncomingResponse;
class OutgoingRequest;
class UA;

// The realm of the latest accepted authentication made while no call was live;
// incoming calls make it the transport's preferred endpoint. The user agent
// clears it when it stops.
std::optional<QString>& pendingPreferredRealm();

// Whether a digest realm may name the preferred endpoint: a host name equal to,
// or under, the domain of the configured SIP server.
bool realmIsUnderDomain(const QString& realm, const QString& domain);

class RequestSender : public std::enable_shared_from_this<RequestSender> {
 public:
  RequestSender(UA& ua, std::shared_ptr<OutgoingRequest> request, std::shared_ptr<EventManager> eventHandlers);

  void send();
  const std::shared_ptr<OutgoingRequest>& request() const { return _request; }
  // The transaction of the latest send; the transaction keeps the sender alive, not the reverse.
  std::weak_ptr<ClientTransaction> clientTransaction;

 private:
  void _receiveResponse(const std::shared_ptr<IncomingResponse>& response);

  UA& _ua;
  std::shared_ptr<EventManager> _eventHandlers;
  SipMethod _method;
  std::shared_ptr<OutgoingRequest> _request;
  std::optional<DigestAuthentication> _auth;
  bool _challenged = false;
  bool _staled = false;
};

}  // namespace sip
