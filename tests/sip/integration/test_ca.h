#pragma once
// A certificate authority made with openssl for one test run: a CA certificate
// and a server certificate for 127.0.0.1 and localhost signed by it. Clients
// trust it through their socket's SSL configuration, never by ignoring errors.

#include <QSslConfiguration>
#include <QString>

namespace kqtest {

class TestCertificateAuthority {
 public:
  // Writes ca.crt, server.crt and server.key into dir; false (with the
  // reason in *error) when openssl fails.
  bool create(const QString& dir, QString* error);

  QString caCertificatePath() const { return dir_ + "/ca.crt"; }
  QString serverCertificatePath() const { return dir_ + "/server.crt"; }
  QString serverKeyPath() const { return dir_ + "/server.key"; }

  // Issues one more server certificate, signed by this CA, for `subjectAltName`
  // (for example "DNS:other.invalid"): <name>.crt and <name>.key beside the
  // others. False (with the reason in *error) when openssl fails.
  bool issue(const QString& name, const QString& subjectAltName, QString* error) const;
  QString certificatePath(const QString& name) const { return dir_ + "/" + name + ".crt"; }
  QString keyPath(const QString& name) const { return dir_ + "/" + name + ".key"; }

  // The system defaults with this CA as the only trusted root.
  QSslConfiguration clientConfiguration() const;

 private:
  QString dir_;
};

}  // namespace kqtest
