#pragma once
// Which slide-up panel each panel-opening application state shows: its content and its
// height as a fraction of the window height. The features that own a panel register its
// content; until then the panel shows a labelled placeholder with a close bar.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "bloc/app_state.h"

namespace home {

using PanelContent = std::function<QWidget*(const bloc::AppState& state, QWidget* parent)>;

struct PanelEntry {
  bloc::AppStateKind kind;
  const char* content;  // the content's name, shown by the placeholder
  double fraction;
};

class PanelRegistry {
 public:
  // The fifteen panel-opening states in their table order.
  static const std::vector<PanelEntry>& table();
  static const PanelEntry* entry(bloc::AppStateKind kind);
  static bool opensPanel(bloc::AppStateKind kind) { return entry(kind) != nullptr; }
  // The feature's content for a state kind (replaces the placeholder).
  static void registerContent(bloc::AppStateKind kind, PanelContent content);
  static void clearContent(bloc::AppStateKind kind);
  // Builds the content: the registered one, else the state's own panel view (the
  // filter, import and share panels carry one), else the placeholder.
  static QWidget* build(const bloc::AppState& state, QWidget* parent);
  // The state without what a panel's content does not read (counts, call badge), for
  // deciding whether the content must be rebuilt.
  static bool sameOwnFields(const bloc::AppState& a, const bloc::AppState& b);
};

}  // namespace home
