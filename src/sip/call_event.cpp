/*
 * Gives an event its session's id through the eventSession override.
 */
#include "sip/call_event.h"

#include "sip/rtc_session.h"

namespace bloc {

QString CallEvent::id() const {
  const auto s = eventSession();
  return s ? s->id : QString();
}

}  // namespace bloc
