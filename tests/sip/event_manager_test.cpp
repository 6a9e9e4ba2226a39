// The event bus: exact-class dispatch, removal by handle, listeners that throw
// or change the list while an event is raised.

#include "sip/event_manager/event_manager.h"
#include "sip/event_manager/events.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using sip::EventManager;

// The listener on EventType stays silent for all three events, so a listener gets events of the
// class it named and no others. Raising EventSocketConnecting, which nobody listens to, does
// nothing. The recorded list also proves that two listeners of one class run in the order they
// were added.
TEST(EventManager, DispatchIsByExactClassAndInOrder) {
  EventManager bus;
  QStringList calls;
  bus.on<sip::EventSocketConnected>([&](const auto&) { calls << "first"; });
  bus.on<sip::EventSocketConnected>([&](const auto&) { calls << "second"; });
  bus.on<sip::EventType>([&](const auto&) { calls << "base"; });
  bus.on<sip::EventRegistered>([&](const sip::EventRegistered& e) { calls << e.cause.cause; });
  bus.emit(sip::EventSocketConnected{});
  bus.emit(sip::EventRegistered{{}, sip::ErrorCause{200, "registered", "OK"}});
  bus.emit(sip::EventSocketConnecting{});
  EXPECT_EQ(calls, (QStringList{"first", "second", "registered"}));
}

// In the first round the listener removes itself and adds another, which must not run until the
// next emit. The one that throws is passed over and the one after it still runs. In the second
// round the removed listener is gone and the new one comes last.
TEST(EventManager, ListenersChangedDuringEmitCountFromTheNextOne) {
  EventManager bus;
  QStringList calls;
  // Declared ahead of the listener because the handle is known only once on() has returned. The
  // lambda captures it by reference and reads it when the event is raised, by which time it has
  // been assigned.
  EventManager::Subscription self = 0;
  self = bus.on<sip::EventStateChanged>([&](const auto&) {
    calls << "self-removing";
    bus.remove(self);
    bus.on<sip::EventStateChanged>([&](const auto&) { calls << "late"; });
  });
  bus.on<sip::EventStateChanged>([&](const auto&) { throw std::runtime_error("listener fault"); });
  bus.on<sip::EventStateChanged>([&](const auto&) { calls << "after the fault"; });
  bus.emit(sip::EventStateChanged{});
  EXPECT_EQ(calls, (QStringList{"self-removing", "after the fault"}));
  calls.clear();
  bus.emit(sip::EventStateChanged{});
  EXPECT_EQ(calls, (QStringList{"after the fault", "late"}));
}

// Merging gives the second bus its own entries. Removing the handle from the first bus therefore
// silences that bus only, and the merged one still reports a listener at the end.
TEST(EventManager, HasListenersAndMergingBuses) {
  EventManager bus;
  EXPECT_FALSE(bus.hasListeners<sip::EventOnRequestTimeout>());
  int timeouts = 0;
  const auto handle = bus.on<sip::EventOnRequestTimeout>([&](const auto&) { ++timeouts; });
  EXPECT_TRUE(bus.hasListeners<sip::EventOnRequestTimeout>());

  EventManager merged;
  merged.addAllEventHandlers(bus);
  merged.emit(sip::EventOnRequestTimeout{});
  EXPECT_EQ(timeouts, 1);

  bus.remove(handle);
  bus.remove(handle);  // only a warning
  EXPECT_FALSE(bus.hasListeners<sip::EventOnRequestTimeout>());
  bus.emit(sip::EventOnRequestTimeout{});
  EXPECT_EQ(timeouts, 1);
  EXPECT_TRUE(merged.hasListeners<sip::EventOnRequestTimeout>());
}

TEST(EventManager, AListenerAddedTwiceIsHeldOnceAtTheEnd) {
  EventManager bus;
  QStringList calls;
  int owner = 0;  // stands for the object whose method listens
  // The owner's address together with the event class identifies the listener. Adding it again
  // replaces the entry and moves it to the end: owner, other becomes other, owner.
  const auto first = bus.on<sip::EventSocketConnected>(&owner, [&](const auto&) { calls << "owner"; });
  bus.on<sip::EventSocketConnected>([&](const auto&) { calls << "other"; });
  const auto again = bus.on<sip::EventSocketConnected>(&owner, [&](const auto&) { calls << "owner"; });
  // The handle stays the same across the second add, which is why remove(first) further down takes
  // out the entry that was added last.
  EXPECT_EQ(again, first);
  // The same identity for another class is another listener.
  bus.on<sip::EventSocketConnecting>(&owner, [&](const auto&) { calls << "connecting"; });
  bus.emit(sip::EventSocketConnected{});
  bus.emit(sip::EventSocketConnecting{});
  EXPECT_EQ(calls, (QStringList{"other", "owner", "connecting"}));
  bus.remove(first);
  calls.clear();
  bus.emit(sip::EventSocketConnected{});
  EXPECT_EQ(calls, (QStringList{"other"}));

  // Merging a bus in twice keeps each of its listeners once.
  EventManager handlers;
  int timeouts = 0;
  // No owner is passed here, yet merging twice still yields one call, so a listener without an
  // owner also has an identity that survives the merge.
  handlers.on<sip::EventOnRequestTimeout>([&](const auto&) { ++timeouts; });
  EventManager session;
  session.addAllEventHandlers(handlers);
  session.addAllEventHandlers(handlers);
  session.emit(sip::EventOnRequestTimeout{});
  EXPECT_EQ(timeouts, 1);
}

}  // namespace
