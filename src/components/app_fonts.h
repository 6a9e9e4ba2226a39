#pragma once
// Loads the Inter font files into the program, so that every screen and every
// screenshot uses the same faces whatever the desktop has configured.

#include <QFuture>
#include <QStringList>

class AppFonts {
 public:
  AppFonts() = delete;
  // Adds every Inter face found (once per process) and makes Inter the
  // application's default family. Returns the families now available from them;
  // empty when no file was found (the toolkit then falls back to a system font).
  static QStringList load();
  // Starts adding the faces on a worker (once per process): parsing a dozen font files
  // takes tens of milliseconds that the event loop need not wait for. load() then only
  // waits for what is left of it.
  static QFuture<void> startLoading();
  // Folders searched, in order: $KQ_FONTS_DIR, then the system's Inter folders.
  static QStringList searchFolders();
};
