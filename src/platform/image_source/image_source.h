#pragma once
// Where a picture for the profile comes from. The picker asks for one and gets
// the local path of the chosen picture, or nothing when the user cancelled (or no
// camera is there).

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace platform {

enum class ImageSourceKind { camera, gallery };

class ImageSource {
 public:
  virtual ~ImageSource() = default;
  virtual QCoro::Task<std::optional<QString>> pickImage(ImageSourceKind kind, bool preferFrontCamera) = 0;
};

class CameraCapture;

// The desktop's: the file dialog for the gallery, one camera frame for the camera.
class DesktopImageSource final : public ImageSource {
 public:
  DesktopImageSource();
  explicit DesktopImageSource(std::shared_ptr<CameraCapture> camera);
  QCoro::Task<std::optional<QString>> pickImage(ImageSourceKind kind, bool preferFrontCamera) override;

  // Where camera pictures go: a folder of the user's runtime folder, else a private
  // temporary folder of this process; never a fixed name in the shared temporary folder.
  static QString cameraFolder();

 private:
  std::shared_ptr<CameraCapture> camera_;
};

// The source in force: the desktop's unless a test installed another.
ImageSource& imageSource();
void setImageSource(ImageSource* source);  // nullptr restores the desktop's

}  // namespace platform
