#pragma once
// What a tooltip shows, as Qt decides it: text that looks like markup is rendered as
// rich text, anything else is shown as it stands.

#include <QString>
#include <QTextDocument>

namespace kqtest {

inline QString shownToolTip(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument doc;
  doc.setHtml(tip);
  return doc.toPlainText();
}

}  // namespace kqtest
