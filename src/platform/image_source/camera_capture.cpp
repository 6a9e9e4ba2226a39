#include "platform/image_source/camera_capture.h"

#include <gst/gst.h>

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <thread>

#include "loggers/app_logger.h"
#include "utils/owner_only_files.h"

namespace platform {

namespace {

// Runs the pipeline to its end; the error text, empty on success.
QString runPipeline(const QString& description) {
  static const bool initialised = [] {
    gst_init(nullptr, nullptr);
    return true;
  }();
  (void)initialised;
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
  if (!pipeline) {
    const QString message = error ? QString::fromUtf8(error->message) : QStringLiteral("no pipeline");
    if (error) g_error_free(error);
    return message;
  }
  if (error) g_error_free(error);
  QString result;
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  if (!msg) {
    result = QStringLiteral("no frame within 10 s");
  } else {
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
      GError* err = nullptr;
      gst_message_parse_error(msg, &err, nullptr);
      result = err ? QString::fromUtf8(err->message) : QStringLiteral("pipeline error");
      if (err) g_error_free(err);
    }
    gst_message_unref(msg);
  }
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return result;
}

}  // namespace

CameraCapture::CameraCapture(QString sourceElement, QString devicePath)
    : source_(std::move(sourceElement)), device_(std::move(devicePath)) {}

bool CameraCapture::hasDevice() const {
  if (source_ != QLatin1String("v4l2src")) return true;
  if (!device_.isEmpty()) return QFileInfo::exists(device_);
  return !QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System).isEmpty();
}

QCoro::Task<std::optional<QString>> CameraCapture::captureFrame(QString folder) {
  if (!hasDevice()) {
    app_logger::Log::d(QStringLiteral("CameraCapture: no video device; the picture is cancelled"));
    co_return std::nullopt;
  }
  // Owner-only: a folder another user made first (or a link in its place) is refused,
  // so nobody else can read or swap the picture.
  if (!utils::ownerOnlyFolder(folder)) {
    app_logger::Log::d(QStringLiteral("CameraCapture: the picture folder is not the user's own; the picture is cancelled"));
    co_return std::nullopt;
  }
  const QString file = QDir(folder).filePath(QStringLiteral("camera-%1.png").arg(QUuid::createUuid().toString(QUuid::Id128)));
  // Only our own element name and device path go into the description; the file
  // name is ours too, so nothing from outside shapes the pipeline.
  QString source = source_;
  if (!device_.isEmpty()) source += QStringLiteral(" device=\"%1\"").arg(device_);
  const QString description =
      QStringLiteral("%1 num-buffers=1 ! videoconvert ! pngenc snapshot=true ! filesink location=\"%2\"").arg(source, file);
  // Named, not a temporary inside co_await (g++ 12 destroys those twice).
  auto running = QtConcurrent::run([description] { return runPipeline(description); });
  const QString error = co_await running;
  if (!error.isEmpty() || !QFileInfo(file).isFile() || QFileInfo(file).size() == 0) {
    app_logger::Log::d(QStringLiteral("CameraCapture: no frame: ") + (error.isEmpty() ? QStringLiteral("empty file") : error));
    QFile::remove(file);
    co_return std::nullopt;
  }
  utils::ownerOnlyFile(file);
  co_return file;
}

}  // namespace platform
