#pragma once
// Makes the program's web views. The browser engine runs in a child process of its own
// per view (remote_web_view.h), so the program never maps it, and a page that is gone
// leaves no engine behind.

#include <QString>
#include <functional>
#include <memory>

#include "platform/web_view/web_view.h"

namespace web_view {

// A new web view, or none when the web view program cannot be found or may not run (the
// reason in error).
std::unique_ptr<WebView> createWebView(QString* error = nullptr);

// The web view program that createWebView starts; empty when none is found.
QString hostProgram();

// Takes what the web view program prints itself (the engine's and its libraries' own
// messages), a line at a time, for the program's log; without one those lines go to the
// program's standard error.
using DiagnosticsSink = std::function<void(const QString& line)>;
void setDiagnosticsSink(DiagnosticsSink sink);
const DiagnosticsSink& diagnosticsSink();

}  // namespace web_view
