#include "components/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ui {

void copyToClipboard(const QString& text) {
  // No clipboard without a GUI application (a headless run): nothing to copy to.
  if (QClipboard* c = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr)
    c->setText(text);
}

}  // namespace ui
