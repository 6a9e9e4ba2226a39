#pragma once
// The country flags compiled into the program: the square set (":/flags/") and the 4:3
// set (":/flags4x3/"), drawn at a size, optionally with rounded corners.

#include <QPixmap>
#include <QString>

enum class FlagSet { square, fourByThree };

// The flag of a two-letter region, w × h; null when there is none.
QPixmap countryFlag(const QString& region, int w, int h, FlagSet set, double radius = 0);
