#pragma once
// The client's settings file. Every setting is an environment variable (KQ_...); the
// file holds the same names as KEY=VALUE lines, so that a service's endpoints, keys and
// trusted CA can be kept in one owner-only place (the local stack writes one). A
// variable already set in the environment wins over the file.

#include <QString>
#include <QStringList>

namespace app {

struct ConfigFileResult {
  bool found = false;
  // Names of the settings taken from the file (values are never reported: some are keys).
  QStringList applied;
  // One line per line of the file that was not used, naming its number and why.
  QStringList problems;
};

// $KQ_CONFIG_FILE, else "kestrelio.conf" in the user's configuration folder
// (~/.config/kestrelio/kestrelio.conf on Linux).
QString configFilePath();

// Reads the file at `path` and sets each of its settings that the environment does not
// hold yet. Lines: "KQ_NAME=value" (value taken literally up to the end of the line),
// blank lines and "#" comments. A missing file is not an error.
ConfigFileResult applyConfigFile(const QString& path);

// Adds the CA certificates of $KQ_TRUSTED_CA_FILE to those every TLS connection of the
// process trusts (SIP WebSocket, HTTPS). Answers how many were added; 0 and an error
// text when the setting names a file without certificates. Nothing set: 0, no error.
int trustConfiguredCertificates(QString* error);

// At start-up: the file applied, logged (names only), and the certificates of
// $KQ_TRUSTED_CA_FILE read on a worker; trustLoadedCertificates() trusts them, logged
// (counts only, or the error), and must come before the process's first TLS connection.
void loadSettings();
void trustLoadedCertificates();

}  // namespace app
