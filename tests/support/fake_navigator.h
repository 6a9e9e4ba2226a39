/*
 * Installs itself as the router that core::navigation holds for as long as it lives, and answers
 * navigation calls from an in-memory stack whose last entry is the current location.
 */
#pragma once
// A router that only records where it was sent.

#include "core/navigation/navigator.h"

#include <QStringList>

class FakeNavigator : public core::navigation::Navigator {
 public:
  FakeNavigator() { core::navigation::setRouter(this); }
  ~FakeNavigator() override {
    // Another router may have been set since; an unconditional reset would remove that one.
    if (core::navigation::router() == this) core::navigation::setRouter(nullptr);
  }
  void go(const QString& location, const Json& extra = Json()) override {
    stack = {location};
    log << QStringLiteral("go ") + location;
    lastExtra = extra;
  }
  void push(const QString& location, const Json& extra = Json()) override {
    stack << location;
    log << QStringLiteral("push ") + location;
    lastExtra = extra;
  }
  bool canPop() const override { return stack.size() > 1; }
  void pop() override {
    // The last entry stays, yet the call is logged even when nothing was removed.
    if (canPop()) stack.removeLast();
    log << QStringLiteral("pop");
  }
  QString location() const override { return stack.isEmpty() ? QString() : stack.last(); }
  bool isMounted() const override { return mounted; }

  QStringList stack{QStringLiteral("/splash")};
  QStringList log;
  Json lastExtra;
  bool mounted = true;
};
