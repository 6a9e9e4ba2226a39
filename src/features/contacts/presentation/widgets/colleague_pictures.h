#pragma once
// The colleagues' pictures of a painted list (one model, no widget per row): each
// address is asked for once, over http(s) only, and the list is told when it arrives so
// the rows that show it repaint; the initials stand in until then, and for good when the
// picture is missing or unreadable.

#include <QImage>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QString>
#include <optional>

class QPainter;

namespace contacts {

class ColleaguePictures : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The picture at the address when it is in; none otherwise (the first ask starts
  // its download).
  std::optional<QImage> picture(const std::optional<QString>& url) const;

 Q_SIGNALS:
  void arrived(const QString& url);

 private:
  mutable QSet<QString> asked_;
};

// The picture cropped to cover the circle inscribed in `circle`, as a colleague's
// details screen shows it.
void paintRoundPicture(QPainter* p, const QRect& circle, const QImage& picture);

}  // namespace contacts
