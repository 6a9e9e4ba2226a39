#pragma once
// Loads the Inter font files into the program, so that every screen and every
// screenshot uses the same faces whatever the desktop has configured.

#include <QStringList>

class AppFonts {
 public:
  AppFonts() = delete;
  // Adds every Inter face found (once per process) and makes Inter the
  // application's default family. Returns the families now available from them;
  // empty when no file was found (the toolkit then falls back to a system font).
  static QStringList load();
  // Folders searched, in order: $KQ_FONTS_DIR, then the system's Inter folders.
  static QStringList searchFolders();
};
