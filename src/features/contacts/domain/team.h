#pragma once
// A team of the company, as the back end lists it.

#include <QString>

namespace contacts {

struct Team {
  QString id;
  QString name;
  friend bool operator==(const Team&, const Team&) = default;
};

}  // namespace contacts
