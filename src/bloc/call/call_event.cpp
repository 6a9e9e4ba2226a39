/*
 * Compares call events and the participants and calls they carry by value, and derives an event's
 * printable name from its runtime type.
 */
#include "bloc/call/call_event.h"

#include "bloc/app_event.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace bloc {

// Order counts: the same participants in a different sequence compare as unequal.
bool sameParticipantList(const std::vector<Participant>& a, const std::vector<Participant>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!sameParticipant(a[i], b[i])) return false;
  }
  return true;
}

// Two nulls are equal through the pointer test; one null against a call is not, and the null check
// must precede the dereference.
bool sameCall(const CallPtr& a, const CallPtr& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

bool sameCallList(const std::vector<CallPtr>& a, const std::vector<CallPtr>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!sameCall(a[i], b[i])) return false;
  }
  return true;
}

bool operator==(const CallManagerEvent& a, const CallManagerEvent& b) {
  // The type test keeps different event classes with identical fields from comparing equal.
  return typeid(a) == typeid(b) && a.participantJson == b.participantJson &&
         sameParticipantList(a.participants, b.participants) && sameCall(a.call, b.call) &&
         sameCallList(a.calls, b.calls) && a.callState == b.callState;
}

QString callEventName(const CallEvent& event) {
  const char* mangled = typeid(event).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  QString name = QString::fromUtf8(status == 0 && demangled ? demangled : mangled);
  // The demangler allocates its result with malloc, so it is freed here, after the copy into name;
  // freeing null is harmless.
  std::free(demangled);
  const int colon = name.lastIndexOf(QLatin1String("::"));
  // For "bloc::CallFailedEvent" colon is 4, so mid(6) gives "CallFailedEvent".
  return colon >= 0 ? name.mid(colon + 2) : name;
}

}  // namespace bloc
