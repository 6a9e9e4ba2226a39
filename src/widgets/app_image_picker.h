#pragma once
// The profile picture's source sheet: "Take Photo from Camera", "Choose Photo from
// Gallery" and "Cancel". A chosen picture's local path goes to the selection
// action and the sheet closes; a cancelled pick leaves the sheet open.

#include <QVariantMap>
#include <QWidget>
#include <functional>

class DialogLayer;

class AppImagePicker {
 public:
  AppImagePicker() = delete;

  // Analytics: (event name, properties). None set: nothing is tracked.
  using Track = std::function<void(const QString& event, const QVariantMap& properties)>;
  static void setAnalytics(Track track);

  static inline const QString kEvent = QStringLiteral("Click OnEditProfileAvatar");

  // Opens the sheet; returns its layer.
  static DialogLayer* dialog(QWidget* context, std::function<void(const QString& path)> onSelected);
};
