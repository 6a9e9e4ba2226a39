/*
 * Serves countries and their first-level subdivisions from two JSON resources, which are parsed
 * together on the first request and kept in one static object. The country list is handed out by
 * reference, while statesOf filters and sorts a new list on each call.
 */
#include "platform/country_states/country_states.h"

#include "core/json.h"

#include <QFile>
#include <algorithm>
#include <mutex>

namespace platform::country_states {

namespace {

// A file that cannot be opened gives an empty object, and broken JSON a discarded value instead of
// an exception. Both fail the checks in data(), which leaves that list empty.
Json readResource(const char* path) {
  QFile f(QString::fromLatin1(path));
  if (!f.open(QIODevice::ReadOnly)) return Json::object();
  return Json::parse(f.readAll().toStdString(), nullptr, false);
}

QString text(const Json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

struct Data {
  QList<CountryEntry> countries;
  QList<StateEntry> states;
};

const Data& data() {
  static Data d;
  static std::once_flag once;
  // Makes threads that ask at the same time wait until both lists are filled.
  std::call_once(once, [] {
    const Json c = readResource(":/iso-codes/iso_3166-1.json");
    if (c.contains("3166-1") && c["3166-1"].is_array())
      for (const Json& e : c["3166-1"]) d.countries.append({text(e, "name"), text(e, "alpha_2")});
    const Json s = readResource(":/iso-codes/iso_3166-2.json");
    if (s.contains("3166-2") && s["3166-2"].is_array()) {
      for (const Json& e : s["3166-2"]) {
        // First-level entries only: a subdivision with a parent sits inside another.
        if (e.contains("parent")) continue;
        const QString code = text(e, "code");
        const qsizetype dash = code.indexOf(QLatin1Char('-'));
        // "US-CA" has its dash at 2 and splits into "US" and "CA". A code with no dash, or nothing
        // before it, names no country and is left out.
        if (dash <= 0) continue;
        d.states.append({text(e, "name"), code.left(dash), code.mid(dash + 1)});
      }
    }
  });
  return d;
}

}  // namespace

const QList<CountryEntry>& countries() { return data().countries; }

QList<StateEntry> statesOf(const QString& countryCode) {
  QList<StateEntry> out;
  for (const StateEntry& s : data().states)
    if (s.countryCode == countryCode) out.append(s);
  // Compares by character code, not by the rules of a language, so accented initials come after
  // "Z".
  std::stable_sort(out.begin(), out.end(), [](const StateEntry& a, const StateEntry& b) { return a.name < b.name; });
  return out;
}

}  // namespace platform::country_states
