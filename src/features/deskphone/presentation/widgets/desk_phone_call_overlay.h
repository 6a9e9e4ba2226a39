#pragma once
// The banner "Call in progress on desk phone", floating above every page while the
// user's own desk-phone call is in progress: dragged up and down between 12 from the
// top and 80 above the bottom, starting 16 below the safe area's top. For users who
// keep their CRM notes in the softphone it carries a notes button.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "entities/live_feed.h"

class IconTap;
class RootHost;

namespace deskphone {

// Who the banner's notes button is for: the call's own user, who keeps notes and
// categories in the softphone.
struct NotesIconFacts {
  std::optional<QString> storedUserId;
  bool noteLocationSoftPhone = false;
  bool crmNotesAndCategoriesInSoftPhone = false;
};
bool showsNotesIcon(const entities::LiveFeed& call, const NotesIconFacts& facts);

// The card: the text and, by the rule above, the notes icon.
class CallOverlayUI : public QWidget {
  Q_OBJECT
 public:
  CallOverlayUI(const entities::LiveFeed& call, bool notesIcon, std::function<void()> onNotes, QWidget* parent = nullptr);
  IconTap* notesButton() const { return notes_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  IconTap* notes_ = nullptr;
};

// Places its content 12 from the window's left edge, as wide as the window less 24, at
// `top`; a vertical drag moves it within the clamps, never sideways.
class DraggableOverlay : public QWidget {
  Q_OBJECT
 public:
  DraggableOverlay(QWidget* content, int initialTop, QWidget* window);
  int top() const { return top_; }
  // Adds a vertical movement and clamps it.
  void dragBy(int dy);
  static int clampTop(int top, int windowHeight);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void place();
  QWidget* content_;
  int top_;
  std::optional<QPointF> pressed_;
};

class DeskPhoneCallOverlay {
 public:
  // Nothing while no root window is set; otherwise replaces the banner shown before.
  static void showDeskPhoneCallOverlay(const entities::LiveFeed& call, std::function<void()> onNotes,
                                       const NotesIconFacts& facts, int safeAreaTop = 0);
  static void hideDeskPhoneCallOverlay();
  // The banner shown now, or none.
  static DraggableOverlay* current();
};

}  // namespace deskphone
