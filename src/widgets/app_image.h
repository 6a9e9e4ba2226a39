#pragma once
// A picture with a placeholder: an SVG asset (AppImage) or a pair of initials
// (AppImageInitials). Local files ("file://" and a path) and http(s) addresses are
// shown cropped to fill; anything that cannot be loaded leaves the placeholder.

#include <QImage>
#include <QWidget>
#include <optional>

#include "core/coro/lifetime.h"
#include "resources/app_style.h"

class Tween;

enum class EImagePlaceholderType { svg };
// "EImagePlaceholderType.svg".
QString imagePlaceholderTypeName(EImagePlaceholderType type);

class AppImage : public QWidget {
  Q_OBJECT
 public:
  enum class Shown { placeholder, image };

  AppImage(QString url, QString placeholderAsset, EImagePlaceholderType placeholderType = EImagePlaceholderType::svg,
           QWidget* parent = nullptr);

  QString url() const { return url_; }
  QString placeholderAsset() const { return placeholderAsset_; }
  EImagePlaceholderType placeholderType() const { return placeholderType_; }

  Shown shown() const { return image_ ? Shown::image : Shown::placeholder; }
  bool isLoading() const { return loading_; }
  // Opacity of the picture: below 1 while it fades in.
  double imageOpacity() const;
  bool isFading() const;

  // Drawn inside a circle (avatars) over an optional background.
  void setCircular(bool circular);
  void setBackground(std::optional<Argb> color);
  QSize sizeHint() const override { return {40, 40}; }

 Q_SIGNALS:
  void loaded(bool success);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  virtual void paintPlaceholder(QPainter& p, const QRectF& area);

 private:
  void start();
  QCoro::Task<> loadFromNetwork();
  QCoro::Task<> loadFromFile(QString path);

  QString url_;
  QString placeholderAsset_;
  EImagePlaceholderType placeholderType_;
  std::optional<QImage> image_;
  bool loading_ = false;
  bool started_ = false;
  bool painted_ = false;
  bool circular_ = false;
  std::optional<Argb> background_;
  Tween* fade_ = nullptr;
  core::Lifetime lifetime_;
};

class AppImageInitials : public AppImage {
  Q_OBJECT
 public:
  AppImageInitials(QString url, QString firstName, QString lastName, QString fallbackText = {},
                   bool useFallbackText = false, QWidget* parent = nullptr);

  // The two capitals shown as the placeholder (whole characters, never half of one).
  QString initials() const;
  static QString initialsFor(const QString& firstName, const QString& lastName, const QString& fallbackText,
                             bool useFallbackText);

 protected:
  void paintPlaceholder(QPainter& p, const QRectF& area) override;

 private:
  QString firstName_;
  QString lastName_;
  QString fallbackText_;
  bool useFallbackText_;
};
