#pragma once
// What the SMS controllers show or do outside themselves: toasts, the conversation
// route, the clipboard. The screens' side installs one; without one nothing is shown
// (tests install their own to see what would have been).

#include <QString>

namespace controller_features {

class SmsUiSink {
 public:
  virtual ~SmsUiSink() = default;
  // A toast of 4 s; with a button title it carries a button that hides it.
  virtual void showToast(const QString& text, const QString& buttonTitle = {}) = 0;
  // Closes the drawer or the profile sheet and pushes "/messages/message-details".
  virtual void navigateToMessageDetails() = 0;
  // Pops the root navigator's top route when there is one to pop.
  virtual void popRoot() = 0;
  // Pops the conversation route, only while it is the top route.
  virtual void popConversation() { popRoot(); }
  virtual void copyToClipboard(const QString& text) = 0;
};

SmsUiSink* smsUiSink();
void setSmsUiSink(SmsUiSink* sink);  // null: none

}  // namespace controller_features
