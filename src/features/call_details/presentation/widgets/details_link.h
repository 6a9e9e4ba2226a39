#pragma once
// A text link of the call details page: purple when it works, light grey when not.
// A link that is off still takes taps; its handler checks its rule again.

#include <QLabel>
#include <functional>

struct AppTextStyle;

namespace call_details {

// A label of the page's text style that shows its text as given: names, notes, summaries
// and transcriptions come from the network, and markup in them is text.
QLabel* plainLabel(const QString& text, const AppTextStyle& style, QWidget* parent, bool wrap = false);

class DetailsLink : public QLabel {
  Q_OBJECT
 public:
  DetailsLink(const QString& text, bool enabled, std::function<void()> onTap, QWidget* parent = nullptr);
  void setLink(const QString& text, bool enabled);
  bool linkEnabled() const { return enabled_; }
  void tap();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  std::function<void()> onTap_;
  bool enabled_ = false;
};

}  // namespace call_details
