/*
 * Turns plain text into tooltip markup that shows it literally.
 */
#include "components/plain_tool_tip.h"

#include <QTextDocument>

namespace ui {

QString plainToolTip(const QString& text) {
  return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

}  // namespace ui
