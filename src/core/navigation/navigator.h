#pragma once
// The router as the rest of the program sees it. The widget router in src/app/navigation
// implements it; logic code and tests only need this interface.

#include "core/json.h"
#include "core/navigation/location.h"

#include <QString>
#include <functional>

namespace core::navigation {

class Navigator {
 public:
  virtual ~Navigator() = default;
  // Replaces the stack with the location's chain of pages.
  virtual void go(const QString& location, const Json& extra = Json()) = 0;
  // Adds the location on top of the current page.
  virtual void push(const QString& location, const Json& extra = Json()) = 0;
  virtual bool canPop() const = 0;
  // Removes the topmost page; nothing when it is the only one.
  virtual void pop() = 0;
  // What a page hands back to the one that pushed it: its result, or null when it was
  // left without one (a plain pop, or replaced by go).
  using ResultHandler = std::function<void(const Json& result)>;
  // Adds the location and calls `onResult` once, when that page is removed (a router
  // that keeps no results only pushes).
  virtual void pushForResult(const QString& location, const Json& extra, ResultHandler onResult) {
    (void)onResult;
    push(location, extra);
  }
  // Removes the topmost page with a result for the page that pushed it.
  virtual void popWithResult(const Json& result) {
    (void)result;
    pop();
  }
  // Path and query of the page on top.
  virtual QString location() const = 0;
  // Whether the root page context is on screen (handlers that need it do nothing otherwise).
  virtual bool isMounted() const { return true; }
};

// The process-wide router (nullptr until the root view installs one).
Navigator* router();
void setRouter(Navigator* n);

// The router's current location as text; empty while there is no router.
QString currentRoute();

// A shared dialog or sheet lying over the pages: pop() closes it first. The hook answers
// true when it closed one.
void setOverlayCloser(std::function<bool()> closer);

// Closes the topmost shared dialog or sheet if there is one, else removes the topmost
// page if the router can go back; otherwise nothing.
void pop();

}  // namespace core::navigation
