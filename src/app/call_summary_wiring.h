#pragma once
// The CALL SUMMARY page in the program: its route, its use case over the stored user and
// company and the mutation, and the user holder's update.

#include "features/menu/settings/call_summary/presentation/pages/call_summary_page.h"

namespace app {

menu::CallSummaryPorts programCallSummaryPorts();
// Registers "/settings/call-summary". Once per process.
void wireCallSummary();

}  // namespace app
