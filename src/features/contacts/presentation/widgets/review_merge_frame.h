#pragma once
// The frame the duplicate review and the contact merge share: a white full-window page,
// its title bar in capitals with a back arrow, a scroll area taking the rest, and under
// it a divider and a centred row of the screen's two small buttons.

#include <QString>
#include <functional>

class AppButton;
class QFrame;
class QScrollArea;
class QWidget;

namespace contacts {

QScrollArea* buildReviewMergeFrame(QWidget* screen, const QString& title, std::function<void()> back,
                                   AppButton* primary, AppButton* secondary);
// The thin line between rows and above the buttons.
QFrame* reviewMergeDivider(QWidget* parent);

}  // namespace contacts
