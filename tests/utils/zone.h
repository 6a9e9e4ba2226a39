#pragma once
// The suite runs under TZ=UTC and TZ=America/New_York; expectations that depend on
// the local zone name both answers.

#include "qstring_printer.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace kqtest {

inline bool inNewYork() { return qgetenv("TZ") == "America/New_York"; }

// The expectation for the zone the test runs in.
inline QString byZone(const char* utc, const char* newYork) {
  return QString::fromUtf8(inNewYork() ? newYork : utc);
}

}  // namespace kqtest
