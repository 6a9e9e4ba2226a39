// The settings file: which lines become settings, that the environment wins, and that a
// named CA file that holds no certificate is reported instead of silently trusting nothing.

#include "app/config_file.h"
#include "loggers/log_output.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>

namespace {

class ScopedEnv {
 public:
  explicit ScopedEnv(std::initializer_list<const char*> names) {
    for (const char* n : names) {
      saved_.emplace_back(n, qEnvironmentVariableIsSet(n) ? std::optional<QByteArray>(qgetenv(n)) : std::nullopt);
      qunsetenv(n);
    }
  }
  ~ScopedEnv() {
    for (const auto& [n, v] : saved_) {
      if (v)
        qputenv(n, *v);
      else
        qunsetenv(n);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

QString writeFile(const QTemporaryDir& dir, const QByteArray& text) {
  const QString path = dir.filePath(QStringLiteral("kestrelio.conf"));
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
  return path;
}

TEST(ConfigFile, LinesBecomeSettingsOnlyWhenWellFormedAndNotAlreadySet) {
  ScopedEnv env({"KQ_T_URL", "KQ_T_KEY", "KQ_T_PRESET", "KQ_T_EMPTY", "KQ_T_CRLF", "kq_t_lower", "KQ_T_EXPORTED"});
  qputenv("KQ_T_PRESET", "from-environment");
  QTemporaryDir dir;
  const QString path = writeFile(dir,
                                 "# a comment\n"
                                 "\n"
                                 "KQ_T_URL=wss://127.0.0.1:19306/ws?a=b\n"
                                 "  KQ_T_KEY = value with = and spaces \n"
                                 "KQ_T_PRESET=from-file\n"
                                 "KQ_T_EMPTY=\n"
                                 "KQ_T_CRLF=windows\r\n"
                                 "kq_t_lower=1\n"
                                 "export KQ_T_EXPORTED=1\n"
                                 "just words\n");
  const app::ConfigFileResult r = app::applyConfigFile(path);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(qEnvironmentVariable("KQ_T_URL"), QStringLiteral("wss://127.0.0.1:19306/ws?a=b"));
  // The value is everything after the first "=", untouched.
  EXPECT_EQ(qEnvironmentVariable("KQ_T_KEY"), QStringLiteral(" value with = and spaces "));
  EXPECT_EQ(qEnvironmentVariable("KQ_T_PRESET"), QStringLiteral("from-environment"));
  EXPECT_TRUE(qEnvironmentVariableIsSet("KQ_T_EMPTY"));
  EXPECT_EQ(qEnvironmentVariable("KQ_T_CRLF"), QStringLiteral("windows"));
  EXPECT_FALSE(qEnvironmentVariableIsSet("kq_t_lower"));
  EXPECT_FALSE(qEnvironmentVariableIsSet("KQ_T_EXPORTED"));
  EXPECT_EQ(r.applied, (QStringList{"KQ_T_URL", "KQ_T_KEY", "KQ_T_EMPTY", "KQ_T_CRLF"}));
  EXPECT_EQ(r.problems, (QStringList{"line 8: not a KQ_NAME=value setting", "line 9: not a KQ_NAME=value setting",
                                     "line 10: not a KQ_NAME=value setting"}));
  // Problems name the line, never its text: a value may be a key.
  for (const QString& p : r.problems) EXPECT_FALSE(p.contains(QStringLiteral("words")));
}

TEST(ConfigFile, MissingFileIsNoErrorAndThePathFollowsTheSetting) {
  ScopedEnv env({"KQ_CONFIG_FILE"});
  QTemporaryDir dir;
  const app::ConfigFileResult r = app::applyConfigFile(dir.filePath(QStringLiteral("absent.conf")));
  EXPECT_FALSE(r.found);
  EXPECT_TRUE(r.problems.isEmpty());
  EXPECT_TRUE(app::configFilePath().endsWith(QStringLiteral("/kestrelio/kestrelio.conf")));
  qputenv("KQ_CONFIG_FILE", dir.filePath(QStringLiteral("x.conf")).toUtf8());
  EXPECT_EQ(app::configFilePath(), dir.filePath(QStringLiteral("x.conf")));
}

TEST(ConfigFile, TrustedCaFileWithoutCertificateIsReportedAndAddsNothing) {
  ScopedEnv env({"KQ_TRUSTED_CA_FILE"});
  QTemporaryDir dir;
  const auto before = QSslConfiguration::defaultConfiguration().caCertificates().size();
  QString error;
  EXPECT_EQ(app::trustConfiguredCertificates(&error), 0);
  EXPECT_TRUE(error.isEmpty());
  qputenv("KQ_TRUSTED_CA_FILE", writeFile(dir, "not a certificate\n").toUtf8());
  EXPECT_EQ(app::trustConfiguredCertificates(&error), 0);
  EXPECT_TRUE(error.contains(QStringLiteral("no certificate in KQ_TRUSTED_CA_FILE"))) << error.toStdString();
  EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().size(), before);
}

// The CA file of the settings is read on a worker while the start goes on (its first read
// loads the TLS library) and trusted when the start asks, before the services are set up:
// not before, not lost, and a file without a certificate is still reported then.
TEST(ConfigFile, TheCaFileReadWithTheSettingsIsTrustedWhenTheStartAsks) {
  ScopedEnv env({"KQ_TRUSTED_CA_FILE", "KQ_CONFIG_FILE"});
  QTemporaryDir dir;
  const QString pem = dir.filePath(QStringLiteral("ca.pem"));
  ASSERT_EQ(QProcess::execute(QStringLiteral("openssl"),
                              {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                               QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                               QStringLiteral("-keyout"), dir.filePath(QStringLiteral("ca.key")), QStringLiteral("-out"), pem,
                               QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                               QStringLiteral("/CN=kq-settings-test-ca")}),
            0);
  qputenv("KQ_CONFIG_FILE", dir.filePath(QStringLiteral("none.conf")).toUtf8());
  const auto trusted = [] {
    for (const QSslCertificate& c : QSslConfiguration::defaultConfiguration().caCertificates())
      if (c.subjectInfo(QSslCertificate::CommonName).contains(QStringLiteral("kq-settings-test-ca"))) return true;
    return false;
  };
  qputenv("KQ_TRUSTED_CA_FILE", pem.toUtf8());
  app::loadSettings();
  EXPECT_FALSE(trusted());
  app::trustLoadedCertificates();
  EXPECT_TRUE(trusted());
  // Asked again with nothing read since: nothing changes.
  app::trustLoadedCertificates();
  EXPECT_TRUE(trusted());

  // A file without a certificate: the error line comes when the start asks.
  QStringList errors;
  loggers::ScopedConsoleSink sink([&](const QString& line) { errors << line; });
  qputenv("KQ_TRUSTED_CA_FILE", writeFile(dir, "not a certificate\n").toUtf8());
  app::loadSettings();
  app::trustLoadedCertificates();
  EXPECT_TRUE(errors.join(u'\n').contains(QStringLiteral("no certificate in KQ_TRUSTED_CA_FILE"))) << errors.join(u'\n').toStdString();
}

}  // namespace
