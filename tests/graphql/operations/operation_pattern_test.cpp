// The pattern every operation follows: renderers, document template, variables,
// request options and result rules.

#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "recording_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace graphql;
using graphql::testing::await;
using graphql::testing::dataAnswer;
using graphql::testing::RecordingClient;

namespace {

// Pins the helpers of the operation namespace by exact comparison, without sending a request. On
// the text side a renderer turns a field map or a parsed selection into lines, and documentText
// wraps them in the operation's head; the expected strings fix spaces and line breaks, so a change
// of layout fails here. On the value side a list is built on a worker thread, and C++ arguments
// are turned into the JSON that goes out as variables. The tests share no state, only this small
// parser for JSON literals.
Json j(const char* text) { return Json::parse(text); }

TEST(OperationPattern, FieldMapWorkedExampleIsByteExact) {
  const QString text = operation::documentText(operation::Kind::query, QStringLiteral("callLogs"),
                                               {{"input", "LogsFilterInput!"}},
                                               operation::renderFieldMap(j(R"({"items": {"id": true, "user_id": true}, "totalCount": true})")));
  // The wrapper puts two spaces before the selection, and the renderer indents only the lines
  // after its own first one: siblings by four, nested fields by six. So items stands at two spaces
  // and its sibling totalCount at four.
  EXPECT_EQ(text,
            "query callLogs($input: LogsFilterInput!) {\n"
            "  callLogs(input: $input) {\n"
            "  items {\n"
            "      id\n"
            "      user_id\n"
            "    }\n"
            "    totalCount\n"
            "  }\n"
            "}\n");
  // One level deeper: two more spaces.
  EXPECT_EQ(operation::renderFieldMap(j(R"({"items": {"user": {"name": true}}})")),
            "items {\n      user {\n        name\n      }\n    }");
}

TEST(OperationPattern, StoredSelectionWorkedExampleIsByteExact) {
  const Json tree = operation::selectionTree(
      "__typename id monitorWhisperBarge { managerId mode } user { role userSettings { callAndSmsLogsAccess { "
      "accessType userIds } } }");
  const QString text = operation::documentText(operation::Kind::subscription, QStringLiteral("callCreated"),
                                               {{"customerId", "String"}}, operation::renderStoredSelection(tree));
  // Stored selections have their own layout: siblings are parted by a bare line break, a nested
  // block's first field stays on the line of its brace, and closing braces gather behind the last
  // field.
  EXPECT_EQ(text,
            "subscription callCreated($customerId: String) {\n"
            "  callCreated(customerId: $customerId) {\n"
            "  __typename\n"
            "id\n"
            "monitorWhisperBarge { managerId\n"
            "mode }\n"
            "user { role\n"
            "userSettings { callAndSmsLogsAccess { accessType\n"
            "userIds } } }\n"
            "  }\n"
            "}\n");
}

TEST(OperationPattern, RendererEdgeCases) {
  // A value that is not a map marks a plain field, whatever its type: true, 1 and "x" all give
  // just the key.
  EXPECT_EQ(operation::renderFieldMap(j(R"({"a": true, "b": 1, "c": "x"})")), "a\n    b\n    c");
  // An empty map is no error at this stage; it renders as empty text.
  EXPECT_EQ(operation::renderFieldMap(Json::object()), "");
  // Unlike renderFieldMap, this one indents purely by depth, two spaces a level starting from
  // none.
  EXPECT_EQ(operation::renderNestedFields(j(R"({"a": {"b": {"c": true}}, "d": true})")),
            "a {\n  b {\n    c\n  }\n}\nd");
  // A fragment gets a block of its own, with fields at four spaces, while the ordinary y beside it
  // keeps the one-line form.
  EXPECT_EQ(operation::renderStoredSelection(operation::selectionTree("... on A { x y { z } } w")),
            "... on A {\n    x\n    y { z }\n  }\nw");
  // A fragment key holding no map, and keys that are no GraphQL names, fail the rendering.
  EXPECT_THROW(operation::renderStoredSelection(j(R"({"... on A": true})")), TypeError);
  EXPECT_THROW(operation::renderFieldMap(j(R"({"a b": true})")), std::invalid_argument);
  // The check reaches nested keys too. The literal needs the x delimiter because the key's closing
  // parenthesis and quote would end a plain raw string early.
  EXPECT_THROW(operation::renderFieldMap(j(R"x({"a": {"x(id: 1)": true}})x")), std::invalid_argument);
  EXPECT_THROW(operation::renderStoredSelection(j(R"({"a}": true})")), std::invalid_argument);
}

TEST(OperationPattern, HeadsWithoutVariablesHaveNoParentheses) {
  // GraphQL allows no empty parentheses, so without variables both the head and the field drop
  // theirs.
  EXPECT_EQ(operation::documentText(operation::Kind::query, QStringLiteral("company"), {}, QStringLiteral("id")),
            "query company {\n  company {\n  id\n  }\n}\n");
  EXPECT_EQ(operation::documentText(operation::Kind::mutation, QStringLiteral("setDefaultContact"),
                                    {{"input", "DefaultContactInput!"}}, QStringLiteral("x")),
            "mutation setDefaultContact($input: DefaultContactInput!) {\n  setDefaultContact(input: $input) {\n  x\n  }\n}\n");
}

// Cleaning is by C++ type: inputs give their wire map, enumerations bare names.
// Variables cleaned on a worker come back to the caller as the worker made them: the
// caller's thread gets the very storage the worker filled (no copy of thousands of
// records on the event loop), and what building threw reaches the caller.
TEST(OperationPattern, AValueBuiltOnAWorkerIsHandedOverNotCopied) {
  // Written on the worker and read on the caller's thread, hence atomic.
  std::atomic<const Json*> firstItem{nullptr};
  std::atomic<bool> offThread{false};
  const std::thread::id caller = std::this_thread::get_id();
  auto build = [&firstItem, &offThread, caller] {
    offThread = std::this_thread::get_id() != caller;
    Json list = Json::array();
    for (int i = 0; i < 1000; ++i) list.push_back({{"n", i}, {"name", "item " + std::to_string(i)}});
    // Taken only after the loop, since growing the array may move its items to new storage.
    firstItem = &list[0];
    return list;
  };
  const Json got = await(operation::onWorker(std::move(build)));
  EXPECT_TRUE(offThread.load());
  ASSERT_EQ(got.size(), 1000u);
  EXPECT_EQ(got[999]["name"], "item 999");
  // A move hands over the array's buffer, so the first item keeps its address; a copy would put it
  // elsewhere.
  EXPECT_EQ(&got[0], firstItem.load()) << "the list was copied on its way back";

  // The return type must be spelled out: a lambda that only throws would be deduced as void.
  auto fails = [] () -> Json { throw std::invalid_argument("not cleanable"); };
  EXPECT_THROW(await(operation::onWorker(std::move(fails))), std::invalid_argument);
}

TEST(OperationPattern, VariablesAreCleanedByType) {
  struct Case {
    const char* name;
    Json got;
    const char* want;
  };
  const InputLogsFilterInput logs(
      {.type = LogsType::call,
       .filter = InputReportFilter({.dimensionFilters = {InputReportDimensionFilter(
                                        {.dimension = QStringLiteral("call_id"),
                                         .logical_op = QStringLiteral("OR"),
                                         .values = {QStringLiteral("a")}})}}),
       .pagination = InputPagination({.rows = 100, .pgnum = 1})});
  // The second role is absent, and the expected list holds AGENT alone, with no null in its place.
  const InputUserFilterInput users({.search = QStringLiteral("value"),
                                    .roles = std::vector<std::optional<UserRole>>{UserRole::AGENT, std::nullopt}});
  const Case cases[] = {
      {"absent", operation::variable(std::optional<QString>()), "null"},
      {"text with quotes and lines", operation::variable(QStringLiteral("a\"b\nc é")), "\"a\\\"b\\nc é\""},
      {"integer", operation::variable(qint64(7)), "7"},
      {"boolean", operation::variable(false), "false"},
      {"list of texts", operation::variable(QStringList{QStringLiteral("a"), QStringLiteral("b")}), R"(["a","b"])"},
      {"enumeration", operation::variable(UserRole::AGENT), "\"AGENT\""},
      {"input with nested inputs", operation::variable(logs),
       R"({"type":"call","filter":{"dimensionFilters":[{"dimension":"call_id","logical_op":"OR","values":["a"]}]},)"
       R"("pagination":{"rows":100,"pgnum":1}})"},
      {"input with a list of enumerations", operation::variable(users), R"({"search":"value","roles":["AGENT"]})"},
      {"empty input", operation::variable(InputTeamFilterInput()), "{}"},
      {"list of inputs", operation::variable(std::vector<InputUserFilterInput>{users}),
       R"([{"search":"value","roles":["AGENT"]}])"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, Json::parse(c.want)) << c.name;
  // The stored maps keep the enumerations' JSON form: cleaning works on a copy.
  EXPECT_EQ(logs.toJson()["type"], j(R"({"value":"call"})"));
  // The absent role is missing here as well, so it is dropped before cleaning and not by it.
  EXPECT_EQ(users.toJson()["roles"], j(R"([{"value":"AGENT"}])"));
}

}  // namespace
