// The SMS request layer's text builder, variable typing, wire variables and its
// tolerant readers.

#include "controller_features/legacy_graphql/base_loader.h"
#include "controller_features/legacy_graphql/enum_parse.h"
#include "controller_features/legacy_graphql/ql_req.h"
#include "controller_features/legacy_graphql/ql_result.h"

#include <gtest/gtest.h>

#include "await_task.h"

namespace legacy_graphql {
namespace {

// Pins the exact text, commas included: every variable is followed by one, even the last, while
// the requested fields have them just in between.
TEST(QlReqText, TheDeleteThreadExampleByteForByte) {
  const QString text = QlReq::buildRequest(
      QStringLiteral("deleteThread"), {{QStringLiteral("channelId"), QStringLiteral("c-1")}},
      QlReq::dataBuilder({QStringLiteral("success"),
                          QlReq::groupBuilder(QStringLiteral("errors"), {QStringLiteral("code"), QStringLiteral("message"),
                                                                         QStringLiteral("details")})}),
      ERequestType::mutation);
  EXPECT_EQ(text, QStringLiteral("mutation deleteThread($channelId: String!,){deleteThread(channelId: $channelId,)"
                                 "{success,errors{code,message,details}}}"));
}

// The same two variables are given in both orders, and the declaration and the call must both
// follow. Sorting them by name would pass one half and fail the other.
TEST(QlReqText, VariablesAreDeclaredAndPassedInTheOrderGiven) {
  const QString limitFirst = QlReq::buildRequest(
      QStringLiteral("listThreads"), {{QStringLiteral("limit"), qint64(100)}, {QStringLiteral("offset"), qint64(0)}},
      QStringLiteral("id"), ERequestType::query);
  EXPECT_EQ(limitFirst, QStringLiteral("query listThreads($limit: Int!,$offset: Int!,){listThreads(limit: $limit,offset: "
                                       "$offset,){id}}"));
  const QString offsetFirst = QlReq::buildRequest(
      QStringLiteral("listThreads"), {{QStringLiteral("offset"), qint64(0)}, {QStringLiteral("limit"), qint64(100)}},
      QStringLiteral("id"), ERequestType::query);
  EXPECT_EQ(offsetFirst, QStringLiteral("query listThreads($offset: Int!,$limit: Int!,){listThreads(offset: $offset,"
                                        "limit: $limit,){id}}"));
  // Without variables both pairs of round brackets disappear, since empty ones are not valid
  // GraphQL.
  EXPECT_EQ(QlReq::buildRequest(QStringLiteral("x"), {}, QStringLiteral("a,b"), ERequestType::query),
            QStringLiteral("query x{a,b}"));
}

TEST(QlReqText, BuildersJoinWithoutBlanks) {
  // A group without members is the bare name with no braces, so a plain field can go through the
  // same builder.
  EXPECT_EQ(QlReq::groupBuilder(QStringLiteral("value"), {}), QStringLiteral("value"));
  EXPECT_EQ(QlReq::dataBuilder({}), QString());
  // A built group is itself text and can be a member of another group.
  EXPECT_EQ(QlReq::groupBuilder(QStringLiteral("a"), {QlReq::groupBuilder(QStringLiteral("b"), {QStringLiteral("c")}),
                                                      QStringLiteral("d")}),
            QStringLiteral("a{b{c},d}"));
}

// One row for each kind of value. A row without a type stands for a value that must be refused.
TEST(QlReqTypes, EveryKindHasItsTypeAndTheRestFail) {
  struct Row {
    const char* what;
    QlValue value;
    const char* type;  // null: fails
  };
  // The declared type follows from the value's kind alone. Raw JSON is typed by its content, so
  // Json(4) is Int! and Json(4.5) is Float!, but null, maps and lists have no type. A custom
  // parameter brings its own type name, which is how an object can be passed.
  const std::vector<Row> rows = {
      {"text", QStringLiteral("a"), "String!"},
      {"integer", qint64(3), "Int!"},
      {"real", 2.5, "Float!"},
      {"boolean", true, "Boolean!"},
      {"texts", QStringList{QStringLiteral("a")}, "[String!]!"},
      {"integers", std::vector<qint64>{1}, "[Int]!"},
      {"reals", std::vector<double>{1.5}, "[Float]!"},
      {"booleans", std::vector<bool>{true}, "[Boolean]!"},
      {"id", ID{QStringLiteral("i")}, "ID!"},
      {"ids", std::vector<ID>{ID{QStringLiteral("i")}}, "[ID!]!"},
      {"custom", CustomParameter{QStringLiteral("SearchChannelInput!"), Json::object()}, "SearchChannelInput!"},
      {"raw text", Json("x"), "String!"},
      {"raw integer", Json(4), "Int!"},
      {"raw real", Json(4.5), "Float!"},
      {"raw boolean", Json(false), "Boolean!"},
      {"raw null", Json(nullptr), nullptr},
      {"raw map", Json::object({{"a", 1}}), nullptr},
      {"raw list", Json::array({"a"}), nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.type) {
      EXPECT_EQ(QlReq::getVarType(r.value), QString::fromLatin1(r.type));
    } else {
      // Caught by hand and not with EXPECT_THROW, because the start of the message is checked too.
      try {
        (void)QlReq::getVarType(r.value);
        // Reached when a type came back where an exception was due.
        ADD_FAILURE() << "typed";
      } catch (const UnknownQlDataType& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Unknown ql data type ("))) << e.what();
      }
    }
  }
}

TEST(QlReqWire, WrappersBecomeTheirValuesAndTextTravelsIntact) {
  // Quotes, a dollar sign and braces have a meaning in a request's text, and the accents and the
  // emoji need more than one byte in UTF-8. All must arrive unchanged.
  const QString odd = QStringLiteral("say \"hi\" $x {y} ünï 😀");
  // An ID becomes its text and a list of them an array. Of the custom parameter just the inner
  // JSON is sent; its type name "T!" belongs to the declaration.
  const Json wire = QlReq::wireVariables({{QStringLiteral("id"), ID{QStringLiteral("7")}},
                                          {QStringLiteral("ids"), std::vector<ID>{ID{QStringLiteral("a")}, ID{QStringLiteral("b")}}},
                                          {QStringLiteral("input"), CustomParameter{QStringLiteral("T!"), Json{{"k", 1}}}},
                                          {QStringLiteral("text"), odd}});
  std::vector<std::string> keys;
  for (auto it = wire.begin(); it != wire.end(); ++it) keys.push_back(it.key());
  // Compares the whole list of keys, so a missing, extra or renamed variable fails.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "ids", "input", "text"}));
  EXPECT_EQ(wire["id"], Json("7"));
  EXPECT_EQ(wire["ids"], Json::array({"a", "b"}));
  EXPECT_EQ(wire["input"], Json({{"k", 1}}));
  EXPECT_EQ(QString::fromStdString(wire["text"].get<std::string>()), odd);
  // The text itself never holds a value: only the declaration.
  const QString text = QlReq::buildRequest(QStringLiteral("q"), {{QStringLiteral("text"), odd}}, QStringLiteral("a"),
                                           ERequestType::query);
  // "hi" occurs in the value and nowhere in the request, so finding it would mean that the value
  // had been written into the text.
  EXPECT_FALSE(text.contains(QStringLiteral("hi")));
}

TEST(QlReqFetch, AnUntypableVariableFailsBeforeAnythingIsSent) {
  // A JSON null has no type, so building the request's text already fails.
  QlReq req;
  req.query(QStringLiteral("q"), {{QStringLiteral("v"), Json(nullptr)}}, QStringLiteral("a"));
  // Shows that the converter is not reached: the exception comes out of fetch in place of a
  // result.
  bool converted = false;
  std::function<int(const QString&, const JsonBase&)> convert = [&](const QString&, const JsonBase&) {
    converted = true;
    return 1;
  };
  EXPECT_THROW(kqtest::awaitTask(req.fetch<int>(convert)), UnknownQlDataType);
  EXPECT_FALSE(converted);
}

// The loaders differ in strictness: single values fall back to a default or to nullopt, while a
// list that is there but holds a wrong item throws.
TEST(BaseLoaderTable, DefaultsForMissingNullAndWrongKinds) {
  const Json m = Json::parse(R"({"t":"x","i":2.7,"n":5,"s5":"5","b1":1,"b0":0,"bt":"true","bb":true,"l":["a","b"],
                                 "bad":["a",1],"nul":null})");
  EXPECT_EQ(BaseLoader::stringLoader(&m, "t", QStringLiteral("d")), QStringLiteral("x"));
  // A number is not turned into text; the default is used, as it is for a missing object in the
  // next line.
  EXPECT_EQ(BaseLoader::stringLoader(&m, "n", QStringLiteral("d")), QStringLiteral("d"));
  EXPECT_EQ(BaseLoader::stringLoader(nullptr, "t", QStringLiteral("d")), QStringLiteral("d"));
  EXPECT_EQ(BaseLoader::stringLoaderNull(&m, "nul"), std::nullopt);
  // The fraction is cut off, not rounded: 2.7 gives 2.
  EXPECT_EQ(BaseLoader::intLoader(&m, "i"), 2);
  // Digits in a text are not parsed. The plain loader gives 0 and the Null one nullopt, so the
  // second can tell a wrong kind from a real zero.
  EXPECT_EQ(BaseLoader::intLoader(&m, "s5"), 0);
  EXPECT_EQ(BaseLoader::intLoaderNull(&m, "s5"), std::nullopt);
  EXPECT_EQ(BaseLoader::intLoader(&m, "n"), 5);
  // The numbers 1 and 0 count as booleans, but the text "true" does not and reads as false, or as
  // nullopt with the Null loader.
  EXPECT_TRUE(BaseLoader::boolLoader(&m, "b1"));
  EXPECT_FALSE(BaseLoader::boolLoader(&m, "b0"));
  EXPECT_FALSE(BaseLoader::boolLoader(&m, "bt"));
  EXPECT_EQ(BaseLoader::boolLoaderNull(&m, "bt"), std::nullopt);
  EXPECT_TRUE(BaseLoader::boolLoader(&m, "bb"));
  EXPECT_EQ(BaseLoader::stringListLoader(&m, "l"), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  // A missing key gives an empty list, whereas a missing object throws, unlike with stringLoader,
  // which then returns its default.
  EXPECT_TRUE(BaseLoader::stringListLoader(&m, "none").isEmpty());
  EXPECT_THROW(BaseLoader::stringListLoader(&m, "bad"), LoadError);
  EXPECT_THROW(BaseLoader::stringListLoader(nullptr, "l"), LoadError);
}

TEST(QlResultReading, WordCodesReadAsZeroAndMissingSuccessIsFalse) {
  // The first error has a word for its code and a null for its details; the second has a number
  // and no message. Both must be read without failing the whole reply.
  const Json reply = Json::parse(
      R"({"success":false,"errors":[{"code":"BAD_REQUEST","message":"BAD_REQUEST: no","details":null},{"code":4}]})");
  const QlResult r = QlResult{}.fromJSON(&reply);
  EXPECT_FALSE(r.success);
  ASSERT_EQ(r.errors.size(), 2u);
  // A word cannot be read as a number, so the code becomes 0 and the message is what still tells
  // the errors apart.
  EXPECT_EQ(r.errors[0].code, 0);
  EXPECT_EQ(r.errors[0].message, QStringLiteral("BAD_REQUEST: no"));
  EXPECT_EQ(r.errors[1].code, 4);
  EXPECT_EQ(r.errors[1].message, QString());
  const Json empty = Json::object();
  // An empty reply equals a default result, so a reply without "success" does not pass for a
  // successful one.
  EXPECT_EQ(QlResult{}.fromJSON(&empty), QlResult{});
  // An error that is not an object is refused, not skipped.
  const Json badItem = Json::parse(R"({"errors":[3]})");
  EXPECT_THROW(QlResult{}.fromJSON(&badItem), LoadError);
}

TEST(EnumParseTable, DirectionsAndDevices) {
  using legacy_models::EC2CDefaultDevice;
  using legacy_models::ESmsDirection;
  EXPECT_EQ(EnumParse::smsDirection(QStringLiteral("INBOUND")), ESmsDirection::eInbound);
  EXPECT_EQ(EnumParse::smsDirection(QStringLiteral("OUTBOUND")), ESmsDirection::eOutbound);
  // The match is exact, so the same word in small letters is an unknown direction, just like no
  // value.
  EXPECT_EQ(EnumParse::smsDirection(QStringLiteral("inbound")), ESmsDirection::eNone);
  EXPECT_EQ(EnumParse::smsDirection(std::nullopt), ESmsDirection::eNone);
  EXPECT_EQ(EnumParse::getC2CDefaultDevice(QStringLiteral("DESKPHONE")), EC2CDefaultDevice::eDeskphone);
  // Case counts here as well. Whatever is not exactly "DESKPHONE" in these checks, including no
  // value, falls back to the softphone.
  EXPECT_EQ(EnumParse::getC2CDefaultDevice(QStringLiteral("Deskphone")), EC2CDefaultDevice::eSoftphone);
  EXPECT_EQ(EnumParse::getC2CDefaultDevice(std::nullopt), EC2CDefaultDevice::eSoftphone);
}

}  // namespace
}  // namespace legacy_graphql
