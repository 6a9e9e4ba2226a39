#pragma once
// A named event channel: a stream of JSON payloads (or errors) from the native side
// to the application. Payloads are delivered on a later turn of the event loop, in
// the order they were sent, never inside the native call that sent them.

#include "core/json.h"
#include "platform/call_kit/platform_error.h"

#include <QObject>
#include <QString>

namespace call_kit {

class EventChannel : public QObject {
  Q_OBJECT
 public:
  explicit EventChannel(QString name, QObject* parent = nullptr) : QObject(parent), name_(std::move(name)) {}
  QString name() const { return name_; }

  // Native side.
  void send(const Json& payload);
  void sendError(const QString& code, const QString& message);

 Q_SIGNALS:
  void event(const Json& payload);
  void error(const QString& code, const QString& message);

 private:
  QString name_;
};

}  // namespace call_kit
