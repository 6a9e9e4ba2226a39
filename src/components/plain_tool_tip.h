#pragma once
// Tooltips of text others wrote (contact names, CRM entity names).

#include <QString>

namespace ui {

// A tooltip that shows the text as it stands: Qt renders a tooltip that looks like
// markup as rich text, and names come from records others write.
QString plainToolTip(const QString& text);

}  // namespace ui
