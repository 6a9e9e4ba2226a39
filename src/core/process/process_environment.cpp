/*
 * Silences PipeWire's debug output when no server is found, unless PIPEWIRE_DEBUG is already set.
 */
#include "core/process/process_environment.h"

#include <QFileInfo>
#include <QtGlobal>

namespace core {

void prepareProcessEnvironment() {
  if (qEnvironmentVariableIsSet("PIPEWIRE_DEBUG")) return;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QString remote = qEnvironmentVariable("PIPEWIRE_REMOTE", QStringLiteral("pipewire-0"));
  // An absolute remote is checked as it stands, a bare name inside the runtime directory.
  const bool server = QFileInfo(remote).isAbsolute() ? QFileInfo::exists(remote)
                                                     : !runtime.isEmpty() && QFileInfo::exists(runtime + u'/' + remote);
  if (!server) qputenv("PIPEWIRE_DEBUG", "0");
}

}  // namespace core
