#pragma once
// "Redirecting...": the notice shown over the application when the CRM's create page
// opens in the browser. At most one is on screen; it stays until its close icon is
// pressed or another notice replaces it.

#include <QWidget>

class OverlayWidget;

namespace contacts {

class CrmRedirectingPopupWidget : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("Redirecting...");
  static inline const QString kText = QStringLiteral("CRM will open in your browser for entity creation");

  // Shows the notice in the overlay of the context's window, replacing one shown.
  static void showPopUp(QWidget* context);
  // Removes the notice shown and forgets it.
  static void hidePopUp();
  // The holder of the notice on screen, or none.
  static OverlayWidget* holder();

  explicit CrmRedirectingPopupWidget(QWidget* parent = nullptr);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* card_ = nullptr;
};

}  // namespace contacts
