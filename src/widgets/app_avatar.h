#pragma once
// Avatars: the signed-in user's (AppAvatar: a picture in a circle with a corner
// indicator view), a contact's (contactAvatar: initials or the default picture)
// and a call party's (appAvatarContact), and the ring drawn around a caller's
// avatar while a call connects (AvatarLoader).

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "models/participant.h"
#include "resources/app_style.h"

class AppImage;
class Tween;

class AppAvatar : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString userId{};
    QSize size{40, 40};
    QSizeF indicatorSize{10, 10};
    std::optional<Argb> backgroundColor{};
    QMargins indicatorPadding{};
    models::ParticipantTypeEnum participantType = models::ParticipantTypeEnum::KestrelioUser;
    // The corner view (the presence dot); none leaves the corner empty.
    QWidget* indicator = nullptr;
  };
  AppAvatar(AppImage* image, Options options, QWidget* parent = nullptr);

  AppImage* image() const { return image_; }
  QWidget* indicator() const { return indicator_; }
  const Options& options() const { return options_; }
  QSize sizeHint() const override { return options_.size; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  AppImage* image_;
  QPointer<QWidget> indicator_;
  Options options_;
};

// A round dot with a 2-point white border, for the avatar's corner.
class IndicatorDot : public QWidget {
  Q_OBJECT
 public:
  explicit IndicatorDot(std::optional<Argb> fill, QWidget* parent = nullptr);
  void setFill(std::optional<Argb> fill);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<Argb> fill_;
};

// The contact's avatar: initials in a light circle, or the default picture.
QWidget* contactAvatar(const QString& initials, int size);
// The call party's avatar: its picture over brown, else its initials, else the
// default picture.
QWidget* appAvatarContact(const models::Participant& participant, int size);

class AvatarLoader : public QWidget {
  Q_OBJECT
 public:
  // Repaints on every tick of the caller's animation (progress 0..1 is 0..360°).
  explicit AvatarLoader(Tween* animation, QWidget* parent = nullptr);
  // The arc of one frame: on a 120-wide circle centred in the area, starting at
  // `degrees` and sweeping `degrees`, clockwise.
  static void paint(QPainter& p, const QSizeF& area, double degrees);
  QSize sizeHint() const override { return {AppSizes::avatarLoaderLayer, AppSizes::avatarLoaderLayer}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPointer<Tween> animation_;
};
