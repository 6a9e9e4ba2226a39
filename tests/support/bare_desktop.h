#pragma once
// A bare freedesktop desktop in a fresh home (a display, no desktop environment, no
// system-wide handlers) on which a test registers the application that takes a URL
// scheme: a script that writes each link it gets on a line of a file.

#include "temp_home.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace kqtest {

class BareDesktopTest : public TempHomeTest {
 protected:
  void SetUp() override {
    set("WAYLAND_DISPLAY", "kqtest");
    set("XDG_DATA_DIRS", home.root() + "/system-data");
    set("XDG_CONFIG_DIRS", home.root() + "/system-config");
    set("XDG_CURRENT_DESKTOP", std::nullopt);
    set("DESKTOP_SESSION", std::nullopt);
    set("BROWSER", std::nullopt);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) qputenv(name.constData(), *value);
      else qunsetenv(name.constData());
    }
  }
  void set(const char* name, const std::optional<QString>& value) {
    saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    if (value) qputenv(name, value->toUtf8());
    else qunsetenv(name);
  }
  // Registers the default application of "x-scheme-handler/<scheme>"; each link it is
  // given ends up in `received`: appended as a line, or (replace) as the whole file,
  // written beside it and moved in at once.
  bool registerHandler(const QString& scheme, const QString& received, bool replace) {
    const QString root = home.root();
    const QString script = root + "/" + scheme + "-handler.sh";
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly)) return false;
    const QByteArray out = received.toUtf8();
    f.write(replace ? "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + out + ".part\"\nmv \"" + out + ".part\" \"" + out + "\"\n"
                    : "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + out + "\"\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    if (!QDir().mkpath(root + "/data/applications") || !QDir().mkpath(root + "/config")) return false;
    QFile d(root + "/data/applications/kqtest-" + scheme + ".desktop");
    if (!d.open(QIODevice::WriteOnly)) return false;
    d.write("[Desktop Entry]\nType=Application\nName=Test " + scheme.toUtf8() + "\nExec=" + script.toUtf8() +
            " %u\nMimeType=x-scheme-handler/" + scheme.toUtf8() + ";\n");
    QFile m(root + "/config/mimeapps.list");
    if (!m.open(QIODevice::Append)) return false;
    if (m.size() == 0) m.write("[Default Applications]\n");
    m.write("x-scheme-handler/" + scheme.toUtf8() + "=kqtest-" + scheme.toUtf8() + ".desktop\n");
    return true;
  }

 private:
  std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

}  // namespace kqtest
