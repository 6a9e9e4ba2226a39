/*
 * Keeps the process-wide logging switch and level and turns variables, documents and URLs into
 * text for the log. Variables pass through masked, which walks the JSON and asks isSecretKey about
 * each object key before the text is flattened to one line.
 */
#include "services/client/request_logging.h"

#include <QRegularExpression>

namespace services {
namespace {

bool g_enabled = false;
LoggingLevel g_level = LoggingLevel::none;

Json masked(const Json& value, const QString& key) {
  // Checked before the value's type, so an object or list under a secret key is hidden whole. A
  // null stays visible, which shows that no value was given.
  if (!key.isEmpty() && RequestLogging::isSecretKey(key) && !value.is_null()) return "***";
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it)
      out[it.key()] = masked(it.value(), QString::fromStdString(it.key()));
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& v : value) out.push_back(masked(v, {}));
    return out;
  }
  if (value.is_string()) {
    // A string of 250 characters keeps its first 200, followed by "…(250 chars)".
    const QString s = core::qstr(value);
    if (s.size() > RequestLogging::kMaxLoggedValueChars)
      return (s.left(RequestLogging::kMaxLoggedValueChars) + QStringLiteral("…(%1 chars)").arg(s.size())).toStdString();
  }
  return value;
}

}  // namespace

bool RequestLogging::enabled() { return g_enabled; }
void RequestLogging::setEnabled(bool on) { g_enabled = on; }
LoggingLevel RequestLogging::level() { return g_level; }
void RequestLogging::setLevel(LoggingLevel level) { g_level = level; }
bool RequestLogging::logsErrors() {
  return g_enabled && (g_level == LoggingLevel::error || g_level == LoggingLevel::info);
}

// Matches parts of words, so "apiKeyId" counts too. The key is lowercased first, so new words in
// the list must be lowercase.
bool RequestLogging::isSecretKey(const QString& key) {
  const QString k = key.toLower();
  // Any key, in any case: an access key, an API key, a private key.
  static const char* const kWords[] = {"password", "token", "secret", "authorization", "key"};
  for (const char* w : kWords)
    if (k.contains(QLatin1String(w))) return true;
  return false;
}

QString RequestLogging::variablesText(const Json& variables) {
  if (!variables.is_object() || variables.empty()) return QStringLiteral("{}");
  QString text = core::toQString(masked(variables, {}));
  // Also removes white space inside string values: "New York" is logged as "NewYork". Lengths were
  // measured earlier, with the blanks.
  text.remove(QRegularExpression(QStringLiteral("\\s")));
  return text;
}

QString RequestLogging::documentText(const QString& document) {
  static const QRegularExpression runs(QStringLiteral("\\s+"));
  QString text = document;
  text.replace(runs, QStringLiteral(" "));
  return text.trimmed();
}

QString RequestLogging::maskedUrl(const QString& url) {
  // The "header" part is the base64 of the host and the API key.
  static const QRegularExpression secretPart(QStringLiteral("([?&](?:header|[^=&]*(?:key|token|secret|password)[^=&]*)=)[^&]*"),
                                             QRegularExpression::CaseInsensitiveOption);
  QString out = url;
  // The first group keeps the separator, name and equals sign: "?header=abc&payload=x" becomes
  // "?header=***&payload=x".
  out.replace(secretPart, QStringLiteral("\\1***"));
  return out;
}

// The initialisers save the old values before the body overwrites them, so nested scopes unwind
// correctly.
ScopedRequestLogging::ScopedRequestLogging(bool on, LoggingLevel level) : on_(g_enabled), level_(g_level) {
  g_enabled = on;
  g_level = level;
}
ScopedRequestLogging::~ScopedRequestLogging() {
  g_enabled = on_;
  g_level = level_;
}

}  // namespace services
