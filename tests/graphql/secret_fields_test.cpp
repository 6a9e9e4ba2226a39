// Every field the schema marks @secret stays masked in what is logged: the list of
// secret fields is read from schema.graphql itself, so a field that loses its mask
// (or a new one that never had it) is found without anyone updating a list.

#include "graphql/schema_types.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

struct Field {
  QString name;
  QString type;  // the named type, without list brackets or "!"
  bool required = false;
  bool list = false;
  bool secret = false;
};

struct Schema {
  std::map<QString, std::vector<Field>> types;  // object types
  std::map<QString, QStringList> enums;
};

// Just enough of the SDL for object types, their fields and enums.
Schema readSchema() {
  Schema schema;
  QFile f(QStringLiteral(KQ_SOURCE_DIR "/src/graphql/schema/schema.graphql"));
  if (!f.open(QIODevice::ReadOnly)) return schema;
  QString text = QString::fromUtf8(f.readAll());
  text.remove(QRegularExpression(QStringLiteral("#[^\n]*")));
  text.remove(QRegularExpression(QStringLiteral("\"\"\"[\\s\\S]*?\"\"\"")));
  static const QRegularExpression block(QStringLiteral("\\b(type|enum)\\s+(\\w+)[^{]*\\{([^}]*)\\}"));
  // name [(args)] : [ Named [!] ] [!] directives
  static const QRegularExpression field(
      QStringLiteral("^\\s*(\\w+)\\s*(?:\\([^)]*\\))?\\s*:\\s*(\\[)?\\s*(\\w+)\\s*(!)?\\s*(\\])?\\s*(!)?(.*)$"));
  for (auto it = block.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(1) == QLatin1String("enum")) {
      schema.enums[m.captured(2)] = m.captured(3).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
      continue;
    }
    std::vector<Field> fields;
    for (const QString& line : m.captured(3).split(u'\n')) {
      const auto fm = field.match(line);
      if (!fm.hasMatch()) continue;
      Field fd;
      fd.name = fm.captured(1);
      fd.list = !fm.captured(2).isEmpty();
      fd.type = fm.captured(3);
      fd.required = fd.list ? !fm.captured(6).isEmpty() : !fm.captured(4).isEmpty();
      fd.secret = fm.captured(7).contains(QLatin1String("@secret"));
      fields.push_back(fd);
    }
    schema.types[m.captured(2)] = std::move(fields);
  }
  return schema;
}

class SecretFields : public ::testing::Test {
 protected:
  // Whether a type holds a secret field itself or in a record it contains.
  bool holdsSecret(const QString& type, int depth = 0) const {
    if (depth > 6 || !schema.types.count(type)) return false;
    for (const Field& f : schema.types.at(type))
      if (f.secret || (f.type != type && holdsSecret(f.type, depth + 1))) return true;
    return false;
  }

  Json scalar(const QString& type) const {
    if (type == QLatin1String("Int") || type == QLatin1String("AWSTimestamp")) return 1;
    if (type == QLatin1String("Float")) return 1.5;
    if (type == QLatin1String("Boolean")) return true;
    if (type == QLatin1String("AWSDateTime")) return "2024-05-01T10:00:00.000Z";
    if (type == QLatin1String("AWSDate")) return "2024-05-01";
    if (type == QLatin1String("AWSTime")) return "10:00:00.000Z";
    if (type == QLatin1String("AWSJSON")) return "{}";
    if (schema.enums.count(type)) return schema.enums.at(type).value(0).toStdString();
    return "text";
  }

  // A record with every required field, every secret field set to a marked text
  // (recorded in `secrets`), and the optional records that lead to secrets.
  Json build(const QString& type, int depth, QStringList* secrets) const {
    Json out = Json::object();
    out["__typename"] = type.toStdString();
    for (const Field& f : schema.types.at(type)) {
      const bool record = schema.types.count(f.type) > 0;
      const bool leadsToSecret = record && depth < 4 && f.type != type && holdsSecret(f.type);
      if (!f.required && !f.secret && !leadsToSecret) continue;
      Json value;
      if (f.secret) {
        const QString marked = QStringLiteral("SECRET-%1-%2-%3").arg(type, f.name).arg(secrets->size());
        *secrets << marked;
        value = marked.toStdString();
      } else if (record) {
        if (depth >= 4 && !f.required) continue;
        value = build(f.type, depth + 1, secrets);
      } else {
        value = scalar(f.type);
      }
      if (f.list) value = Json::array({value});
      out[f.name.toStdString()] = value;
    }
    return out;
  }

  Schema schema = readSchema();
};

TEST_F(SecretFields, EverySecretFieldOfTheSchemaIsMaskedInLogsAndDebugOutput) {
  std::set<std::pair<QString, QString>> declared;
  for (const auto& [type, fields] : schema.types)
    for (const Field& f : fields)
      if (f.secret) declared.insert({type, f.name});
  // The schema holds secrets (the SIP passwords, the voicemail access keys); an
  // empty find means the reading above broke, not that all is well.
  ASSERT_GE(declared.size(), 4u);
  EXPECT_TRUE(declared.count({QStringLiteral("VoicemailSubscription"), QStringLiteral("accessKey")}));

  std::set<std::pair<QString, QString>> checked;
  int types = 0;
  for (const graphql::RecordCodec& codec : graphql::recordCodecs()) {
    const QString type = QString::fromLatin1(codec.name);
    if (!schema.types.count(type) || !holdsSecret(type)) continue;
    ++types;
    QStringList secrets;
    const Json input = build(type, 0, &secrets);
    ASSERT_FALSE(secrets.isEmpty()) << codec.name;
    Json plain, logged;
    QString debug;
    try {
      plain = codec.toJson(input);
      logged = codec.toLogJson(input);
      debug = codec.debugText(input);
    } catch (const std::exception& e) {
      ADD_FAILURE() << codec.name << " does not read " << input.dump() << ": " << e.what();
      continue;
    }
    const std::string plainText = plain.dump();
    const std::string loggedText = logged.dump();
    for (const QString& s : secrets) {
      // Read at all: otherwise the mask below proves nothing.
      EXPECT_NE(plainText.find(s.toStdString()), std::string::npos) << codec.name << " drops " << s.toStdString();
      EXPECT_EQ(loggedText.find(s.toStdString()), std::string::npos) << codec.name << " logs " << s.toStdString();
      EXPECT_FALSE(debug.contains(s)) << codec.name << " shows " << s.toStdString() << " in debug output";
      checked.insert({s.section(u'-', 1, 1), s.section(u'-', 2, 2)});
    }
    EXPECT_NE(loggedText.find("********"), std::string::npos) << codec.name << ": " << loggedText;
  }
  EXPECT_GT(types, 0);
  // Every declared secret was put through at least one record type.
  for (const auto& d : declared)
    EXPECT_TRUE(checked.count(d)) << d.first.toStdString() << "." << d.second.toStdString() << " never checked";
}

}  // namespace
