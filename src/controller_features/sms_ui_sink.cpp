/*
 * Holds one process-wide sink pointer, null until one is installed and never deleted here.
 */
#include "controller_features/sms_ui_sink.h"

namespace controller_features {

namespace {
SmsUiSink*& current() {
  static SmsUiSink* s = nullptr;
  return s;
}
}  // namespace

SmsUiSink* smsUiSink() { return current(); }
void setSmsUiSink(SmsUiSink* sink) { current() = sink; }

}  // namespace controller_features
