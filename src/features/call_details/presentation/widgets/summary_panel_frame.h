#pragma once
// What the transcription and historical-summary panels share: the header row (title,
// copy icon in the loaded state, close cross), a body that follows the summary
// holder's state, and a blank strip at the bottom; and the panels' ports.

#include "features/call_details/presentation/bloc/call_summary_bloc.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class IconTap;
class QLabel;
class QVBoxLayout;

namespace call_details {

struct SummaryPanelPorts {
  // OnAppDismissSlidingBoxEvent to AppBloc.
  std::function<void()> dismiss;
  std::function<void(const QString& text)> copyToClipboard;
  // The progress-bar toast: message, button, its label and the button's label.
  std::function<void(const QString& message, const QString& button, const QString& label, const QString& buttonLabel)>
      progressToast;
};

// A paragraph's or a summary's light rounded ground in a panel's list.
class PanelCard : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

class SummaryPanelFrame : public QWidget {
  Q_OBJECT
 public:
  SummaryPanelFrame(const QString& title, CallSummaryBloc* bloc, SummaryPanelPorts ports, QWidget* parent = nullptr);

  IconTap* copyButton() const { return copy_; }
  IconTap* closeButton() const { return close_; }
  QWidget* body() const { return body_; }
  CallSummaryBloc* summaryBloc() const { return bloc_; }
  void tapCopy();
  void tapClose();

 protected:
  // The body for a state; none shows nothing. Whether the copy icon stands.
  virtual QWidget* bodyFor(const CallSummaryState& s, QWidget* parent) = 0;
  virtual bool copyShown(const CallSummaryState& s) const = 0;
  virtual void copy(const CallSummaryState& s) = 0;
  // Called by the subclass once it is constructed.
  void start();
  // A centred text (a carriage return and line feed break it).
  static QWidget* centredText(const QString& text, QWidget* parent, const QString& picture = {});
  static QWidget* topText(const QString& text, QWidget* parent);
  // A scrolling list of the given rows, `gap` apart.
  static QWidget* list(const QList<QWidget*>& rows, int gap, QWidget* parent);

  SummaryPanelPorts ports_;

 private:
  void render(const CallSummaryState& s);

  QPointer<CallSummaryBloc> bloc_;
  QVBoxLayout* column_;
  IconTap* copy_;
  IconTap* close_;
  QWidget* body_ = nullptr;
  std::optional<CallSummaryState> shown_;
};

}  // namespace call_details
