#pragma once
// What the usage reports say about the computer: its name, the signed-in account,
// the operating system's version numbers and product name, and a device id. Read
// behind an interface; the Linux reader takes them from the system.

#include <QByteArray>
#include <QString>
#include <optional>

namespace segment_events {

struct DeviceInfo {
  QString computerName;
  QString userName;
  int majorVersion = 0;   // the operating system's major version
  int buildNumber = 0;    // the kernel's version as major*10000 + minor*100 + patch
  int platformId = 0;     // no such notion on Linux: 0
  QString productName;
  QString machineId;      // already keyed-hashed: the raw id never leaves the machine
};

class DeviceInfoReader {
 public:
  virtual ~DeviceInfoReader() = default;
  virtual std::optional<DeviceInfo> read() = 0;
};

// The values the reports carry where the other platform has its own.
inline constexpr const char* kDeviceManufacturer = "Linux";
inline constexpr const char* kDeviceType = "linux";
inline constexpr const char* kOsType = "linux";

class LinuxDeviceInfoReader final : public DeviceInfoReader {
 public:
  std::optional<DeviceInfo> read() override;
};

// An application-specific keyed hash (HMAC-SHA256, hex) of the machine id, so that
// reports of this application can be told apart by device without handing out an
// id other programs use. Empty for an empty id.
QString hashedMachineId(const QByteArray& machineId);

// "6.1.0-18-amd64" -> 60100; 0 when unreadable.
int packedKernelVersion(const QString& kernelVersion);

}  // namespace segment_events
