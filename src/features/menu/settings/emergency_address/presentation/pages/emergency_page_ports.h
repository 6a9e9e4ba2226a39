#pragma once
// What the emergency-address pages are given: analytics and the router.

#include <QString>
#include <functional>

namespace emergency {

inline const QString kListRoute = QStringLiteral("/settings/emergency-information");
inline const QString kSearchRoute = QStringLiteral("/settings/emergency-information/search-address");
inline const QString kPageTitle = QStringLiteral("EMERGENCY INFORMATION");

struct EmergencyPagePorts {
  std::function<void(const QString& event)> track;
  std::function<void(const QString& location)> push;
  std::function<void()> pop;
};

}  // namespace emergency
