#pragma once
// One still frame from a video device, written as a PNG file. The pipeline runs on
// a worker thread; the caller's loop never waits on the device.

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace platform {

class CameraCapture {
 public:
  // `sourceElement` is the GStreamer element that reads the device ("v4l2src" for
  // the first video device); `devicePath` empty means the element's default.
  explicit CameraCapture(QString sourceElement = QStringLiteral("v4l2src"), QString devicePath = {});

  // The path of a new PNG in `folder` holding one frame, or nothing (no device, the
  // device failed, or `folder` is not the user's own); failures are logged. The folder
  // is made owner-only and the picture readable by the owner alone.
  QCoro::Task<std::optional<QString>> captureFrame(QString folder);

  // Whether a device is there to read (always true for other elements than v4l2src).
  bool hasDevice() const;

 private:
  QString source_;
  QString device_;
};

}  // namespace platform
