#pragma once
// The developer tools in the program: the logging settings holder (made on first use)
// with the plain preferences, the second windows of the log viewers and the channel their
// calls come in on; and the viewer pages of a second window.

#include "features/logging/presentation/bloc/logging_bloc.h"
#include "features/logging/presentation/pages/log_viewer_page.h"
#include "features/logging/presentation/pages/logging_settings_page.h"

#include <QPointer>
#include <memory>

namespace app {

// The ports the program gives the logging settings holder.
logging::LoggingPorts programLoggingPorts();
// What the program gives the Developer Options page.
logging::LoggingPageSources programLoggingPageSources();
// What the program gives a log viewer (its messages go to the page).
logging::LogViewerPorts programLogViewerPorts(std::shared_ptr<QPointer<logging::LogViewerPage>> page = {});
// The two viewers as pages of a second window.
void registerLogViewerPages();
// Fills the holder slot and the page of "/settings/developer-options".
void wireLogging();

}  // namespace app
