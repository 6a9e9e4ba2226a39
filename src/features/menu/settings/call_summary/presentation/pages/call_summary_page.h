#pragma once
// The CALL SUMMARY page: the three options of the AI call summary, each with its
// information sheet, greyed where the company has the option off and the user is not
// restricted, and Save and Cancel. It makes its own state holder and closes it.

#include "features/menu/settings/call_summary/presentation/bloc/call_summary_bloc.h"
#include "core/json.h"

#include <QWidget>

class AppSwitch;
class QHBoxLayout;
class QVBoxLayout;

namespace menu {

struct CallSummaryPagePorts {
  std::function<void(const QString& event, const Json& properties)> track;
  // FeatureRestrictions' answer for the call summary.
  std::function<bool()> isRestricted;
  std::function<void()> pop;
};

class CallSummaryPage : public QWidget {
  Q_OBJECT
 public:
  CallSummaryPage(CallSummaryPorts blocPorts, CallSummaryPagePorts ports, QWidget* parent = nullptr);
  ~CallSummaryPage() override;

  CallSummaryBloc* bloc() const { return bloc_; }
  // What the item at 0, 1 or 2 shows: its switch, whether it is greyed, its sheet's text.
  bool shownValue(int item) const;
  bool isGreyed(int item) const;
  QString information(int item) const;
  void flip(int item);
  // Opens the item's information sheet.
  QWidget* openInformation(int item);

 private:
  void render();

  CallSummaryBloc* bloc_;
  CallSummaryPagePorts ports_;
  QVBoxLayout* items_ = nullptr;
  QHBoxLayout* buttons_ = nullptr;
  QWidget* itemsBox_ = nullptr;
  QWidget* buttonBox_ = nullptr;
};

}  // namespace menu
