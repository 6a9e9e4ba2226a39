#pragma once
// Handlers of a received MESSAGE or OPTIONS: announce it on the user agent's
// bus, then answer 200 once.

#include "sip/event_manager/event_manager.h"

#include <QString>

#include <memory>

namespace sip {

class IncomingRequest;
class UA;

class Applicant : public EventManager, public std::enable_shared_from_this<Applicant> {
 public:
  explicit Applicant(UA& ua) : _ua(ua) {}
  void close();

 protected:
  UA& _ua;
  bool _isReplied = false;
};

class Message final : public Applicant {
 public:
  using Applicant::Applicant;
  void init_incoming(const std::shared_ptr<IncomingRequest>& request);
  const QString& direction() const { return _direction; }

 private:
  QString _direction;
};

class Options final : public Applicant {
 public:
  using Applicant::Applicant;
  void init_incoming(const std::shared_ptr<IncomingRequest>& request);
};

}  // namespace sip
