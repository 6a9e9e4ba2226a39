#include "platform/image_source/image_source.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/image_source/camera_capture.h"

namespace platform {

QString DesktopImageSource::cameraFolder() {
  // Qt gives the runtime folder only when it is the user's own and owner-only.
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (!runtime.isEmpty()) return runtime + QStringLiteral("/kestrelio-camera");
  static QTemporaryDir own(QDir::tempPath() + QStringLiteral("/kestrelio-camera-XXXXXX"));
  return own.path();
}

DesktopImageSource::DesktopImageSource() : camera_(std::make_shared<CameraCapture>()) {}
DesktopImageSource::DesktopImageSource(std::shared_ptr<CameraCapture> camera) : camera_(std::move(camera)) {}

QCoro::Task<std::optional<QString>> DesktopImageSource::pickImage(ImageSourceKind kind, bool preferFrontCamera) {
  // A desktop has one camera at most; the front one is the only one there is.
  (void)preferFrontCamera;
  if (kind == ImageSourceKind::camera) {
    const QString folder = cameraFolder();
    auto capture = camera_->captureFrame(folder);
    co_return co_await std::move(capture);
  }
  const QString file = QFileDialog::getOpenFileName(
      nullptr, QString(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
      QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"));
  if (file.isEmpty()) co_return std::nullopt;
  co_return file;
}

namespace {
ImageSource*& installed() {
  static ImageSource* source = nullptr;
  return source;
}
}  // namespace

ImageSource& imageSource() {
  static DesktopImageSource desktop;
  return installed() ? *installed() : desktop;
}

void setImageSource(ImageSource* source) { installed() = source; }

}  // namespace platform
