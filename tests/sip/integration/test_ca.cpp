/*
 * Builds a throwaway PKI in a directory by running the openssl command line, so TLS tests can
 * verify real certificates. Creation must succeed first: it sets the directory and writes the CA
 * key and certificate that later issuing signs with and that the client configuration loads from
 * disk.
 */
#include "test_ca.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>

namespace kqtest {
namespace {

bool run(const QString& dir, const QStringList& args, QString* error) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("openssl"), args);
  // waitForFinished also returns false when openssl cannot be started, so a missing binary ends
  // here too. The 60 s limit applies to each command, and merged channels put openssl's stderr
  // into the error text.
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    if (error) *error = QStringLiteral("openssl %1 failed: %2").arg(args.join(' '), QString::fromUtf8(p.readAll()));
    return false;
  }
  return true;
}

}  // namespace

bool TestCertificateAuthority::create(const QString& dir, QString* error) {
  dir_ = dir;
  const QStringList ecKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  QFile ext(dir + "/server.ext");
  if (!ext.open(QIODevice::WriteOnly)) {
    if (error) *error = "cannot write " + ext.fileName();
    return false;
  }
  ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
            "extendedKeyUsage=serverAuth\n"
            "basicConstraints=critical,CA:FALSE\n");
  // Closing flushes the extensions to disk before openssl, a separate process, reads them.
  ext.close();
  // The order matters: signing the server request needs the CA pair from the first command. &&
  // stops at the first failure, so its error text is kept. -nodes leaves the keys unencrypted, so
  // nothing prompts for a passphrase.
  return run(dir,
             QStringList{"req", "-x509"} + ecKey +
                 QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=kq test CA",
                             "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                             "keyUsage=critical,keyCertSign,cRLSign"},
             error) &&
         run(dir,
             QStringList{"req"} + ecKey +
                 QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"},
             error) &&
         run(dir,
             {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out",
              "server.crt", "-days", "2", "-extfile", "server.ext"},
             error);
}

bool TestCertificateAuthority::issue(const QString& name, const QString& subjectAltName, QString* error) const {
  QFile ext(dir_ + "/" + name + ".ext");
  if (!ext.open(QIODevice::WriteOnly)) {
    if (error) *error = "cannot write " + ext.fileName();
    return false;
  }
  ext.write(("subjectAltName=" + subjectAltName + "\nextendedKeyUsage=serverAuth\n"
             "basicConstraints=critical,CA:FALSE\n").toUtf8());
  ext.close();
  return run(dir_,
             QStringList{"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                         name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name},
             error) &&
         run(dir_,
             {"x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out",
              name + ".crt", "-days", "2", "-extfile", name + ".ext"},
             error);
}

QSslConfiguration TestCertificateAuthority::clientConfiguration() const {
  QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
  // This replaces the default CA list instead of adding to it. If ca.crt cannot be read the list
  // is empty, and peer verification then fails.
  conf.setCaCertificates(QSslCertificate::fromPath(caCertificatePath()));
  conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
  return conf;
}

}  // namespace kqtest
