#pragma once
// The route table of the main window.

#include <QString>
#include <vector>

namespace app {

enum class RouteNavigator { Root, Shell };
enum class RouteTransition { Plain, Slide, Fade };

struct RouteEntry {
  const char* location;
  const char* page;
  RouteNavigator navigator;
  int tab;  // the home tab a shell tab route selects, -1 otherwise
  RouteTransition transition;
};

const std::vector<RouteEntry>& routeTable();
const RouteEntry* findRoute(const QString& path);

}  // namespace app
