/*
 * Hands each payload or error to Qt as a queued call on the channel object, so destroying the
 * channel discards whatever is still waiting.
 */
#include "platform/call_kit/event_channel.h"

#include <QMetaObject>

namespace call_kit {

void EventChannel::send(const Json& payload) {
  QMetaObject::invokeMethod(this, [this, payload] { Q_EMIT event(payload); }, Qt::QueuedConnection);
}

void EventChannel::sendError(const QString& code, const QString& message) {
  QMetaObject::invokeMethod(this, [this, code, message] { Q_EMIT error(code, message); }, Qt::QueuedConnection);
}

}  // namespace call_kit
