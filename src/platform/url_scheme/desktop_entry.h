#pragma once
// Registers the program as the handler of "kestrelio:" links for the current user:
// on Linux a desktop entry made the default for x-scheme-handler/kestrelio with
// xdg-mime; on Windows the two values under HKCU\Software\Classes\kestrelio.

#include <QString>
#include <QStringList>

namespace url_scheme {

inline constexpr char kScheme[] = "kestrelio";
inline constexpr char kDesktopFile[] = "kestrelio.desktop";

// The Exec value for the program at `path`, then " %u": a path with a blank, quote,
// $, `, \, % or another reserved character is quoted and escaped as the desktop
// entry rules want; a plain one is written as it is.
// Empty when the path holds a control character (no Exec line can carry it).
QString execLine(const QString& path);

// The whole desktop entry.
QString desktopEntryText(const QString& executablePath);

struct RegistrationResult {
  bool ok = false;
  QString error;  // the first failure
};

// Writes the entry under $XDG_DATA_HOME/applications (default ~/.local/share),
// runs update-desktop-database there and xdg-mime default. Blocking; run it off
// the start-up path.
RegistrationResult registerUrlScheme(const QString& executablePath);

}  // namespace url_scheme
