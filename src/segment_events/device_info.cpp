/*
 * Gathers the computer's details for usage reports from Qt's system information and the password
 * database, reducing versions to integers and the machine id to a keyed hash.
 */
#include "segment_events/device_info.h"

#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace segment_events {

namespace {

QString accountName() {
  // The entry lies in storage the C library reuses, so the name is copied out at once; without an
  // entry, $USER stands in.
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return QString::fromLocal8Bit(pw->pw_name);
  return qEnvironmentVariable("USER");
}

}  // namespace

int packedKernelVersion(const QString& kernelVersion) {
  static const QRegularExpression re(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?"));
  const auto m = re.match(kernelVersion);
  if (!m.hasMatch()) return 0;
  // A missing patch is an empty capture, which toInt() turns into 0: "6.8" gives 60800.
  return m.captured(1).toInt() * 10000 + m.captured(2).toInt() * 100 + m.captured(3).toInt();
}

QString hashedMachineId(const QByteArray& machineId) {
  if (machineId.isEmpty()) return {};
  // Changing this key gives each device a new id in the reports.
  static const QByteArray key("kestrelio desktop usage reports: device id v1");
  return QString::fromLatin1(QMessageAuthenticationCode::hash(machineId, key, QCryptographicHash::Sha256).toHex());
}

std::optional<DeviceInfo> LinuxDeviceInfoReader::read() {
  DeviceInfo d;
  d.computerName = QSysInfo::machineHostName();
  d.userName = accountName();
  // "22.04" gives 22; text that is no number gives 0.
  d.majorVersion = QSysInfo::productVersion().section(u'.', 0, 0).toInt();
  d.buildNumber = packedKernelVersion(QSysInfo::kernelVersion());
  d.platformId = 0;
  d.productName = QSysInfo::prettyProductName();
  d.machineId = hashedMachineId(QSysInfo::machineUniqueId());
  return d;
}

}  // namespace segment_events
