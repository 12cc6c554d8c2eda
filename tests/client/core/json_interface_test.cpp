/*
 * Checks the mapping between JSON text and C++ records in both directions. A record lists its
 * members once in Visit, and that one list serves both ToObject, which fills fields by name, and
 * ToString, which writes them in the order they are bound. Where the JSON kind and the field type
 * differ, an importer for that pair converts the value or the read fails with the path of the
 * member. Importers and exporters are shared state that tests can add to, replace or remove.
 */
#include "client/core/records/json_interface.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace farm {
namespace {

using testing::CoreTest;

// Being an aggregate with defaults, it can be made as Land{2, 1.5}, and the order of the Bind
// calls is the order of the members in the written JSON.
struct Land {
  int32_t index = 0;
  double cash = 0;
  template <typename V>
  void Visit(V& v) {
    v.Bind("index", index);
    v.Bind("cash", cash);
  }
};

struct Wx {
  std::string nickname;
  template <typename V>
  void Visit(V& v) {
    v.Bind("nickname", nickname);
  }
};

enum class Status : int32_t { Idle = 0, Growing = 1 };

// Holds one field of each supported shape. The numbers start at -1 rather than 0, so a test can
// tell a field that was never touched from one that was read as 0.
struct Record {
  int32_t i = -1;
  int64_t l = -1;
  float f = -1;
  double d = -1;
  std::string s = "dflt";
  bool b = false;
  Status status = Status::Idle;
  std::optional<Wx> wx;
  std::vector<Land> lands;
  std::vector<int32_t> ids;
  JsonMap<int32_t> ab;
  eng::Json raw;
  template <typename V>
  void Visit(V& v) {
    v.Bind("i", i);
    v.Bind("l", l);
    v.Bind("f", f);
    v.Bind("d", d);
    v.Bind("s", s);
    v.Bind("b", b);
    v.Bind("status", status);
    v.Bind("wx", wx);
    v.Bind("lands", lands);
    v.Bind("ids", ids);
    v.Bind("ab", ab);
    v.Bind("raw", raw);
  }
};

class JsonInterfaceTest : public CoreTest {};

TEST_F(JsonInterfaceTest, MembersFillFieldsByNameAndOthersKeepTheirDefaults) {
  // Null is treated differently by position: as the member "d" it leaves the default of -1, but
  // inside the array "ids" it still takes up a slot and becomes 0, so later elements keep their
  // index.
  auto r = JsonInterface::ToObject<Record>(
      R"({"i": 3, "extra": 1, "s": "hi", "status": 1, "wx": {"nickname": "农夫"},
          "lands": [{"index": 1, "cash": 0.5}, {"index": 2}], "ids": [4, null, 6],
          "ab": {"z": 1, "a": 2}, "raw": {"k": [1]}, "d": null})");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->i, 3);
  EXPECT_EQ(r->l, -1);
  EXPECT_EQ(r->s, "hi");
  EXPECT_EQ(r->d, -1);  // null counts as absent
  EXPECT_EQ(r->status, Status::Growing);
  ASSERT_TRUE(r->wx.has_value());
  EXPECT_EQ(r->wx->nickname, "农夫");
  ASSERT_EQ(r->lands.size(), 2u);
  EXPECT_EQ(r->lands[1].index, 2);
  EXPECT_DOUBLE_EQ(r->lands[0].cash, 0.5);
  EXPECT_EQ(r->ids, (std::vector<int32_t>{4, 0, 6}));
  ASSERT_EQ(r->ab.size(), 2u);
  EXPECT_EQ(r->ab.entries[0].first, "z");  // the server's order
  // find returns a pointer to the stored value, which is why it is dereferenced.
  EXPECT_EQ(*r->ab.find("a"), 2);
  EXPECT_EQ(r->raw["k"][0], 1);
}

TEST_F(JsonInterfaceTest, AnAbsentRecordStaysEmpty) {
  auto r = JsonInterface::ToObject<Record>(R"({"wx": null})");
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->wx.has_value());
}

TEST_F(JsonInterfaceTest, EmptyOrMalformedTextGivesNoRecord) {
  EXPECT_FALSE(JsonInterface::ToObject<Record>("").ok());
  EXPECT_FALSE(JsonInterface::ToObject<Record>("{bad").ok());
  // The text "null" is valid JSON, yet it is an error at the top level, unlike a null member,
  // which only leaves its field alone.
  EXPECT_FALSE(JsonInterface::ToObject<Record>("null").ok());
}

TEST_F(JsonInterfaceTest, TheFirstUseSetConvertsBetweenKinds) {
  // 4294967298 is 2^32 + 2, so keeping the low 32 bits leaves 2. The bool is read from text
  // regardless of case.
  auto r = JsonInterface::ToObject<Record>(
      R"({"i": 4294967298, "l": 5, "f": 2.25, "d": 3, "s": 12, "b": "TRUE"})");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->i, 2);  // long to int: low 32 bits
  EXPECT_EQ(r->l, 5);
  EXPECT_FLOAT_EQ(r->f, 2.25f);
  EXPECT_DOUBLE_EQ(r->d, 3);
  EXPECT_EQ(r->s, "12");
  EXPECT_TRUE(r->b);

  // Text that is no number does not make the read fail: "x" overwrites the default -1 with 0.
  auto text = JsonInterface::ToObject<Record>(R"({"i": "17", "l": "x", "f": "1.5", "d": "2.5", "s": 0.25})");
  ASSERT_TRUE(text.ok()) << text.error().message;
  EXPECT_EQ(text->i, 17);
  EXPECT_EQ(text->l, 0);  // text that does not parse gives 0
  EXPECT_FLOAT_EQ(text->f, 1.5f);
  EXPECT_DOUBLE_EQ(text->d, 2.5);
  EXPECT_EQ(text->s, "0.25");
  auto boolText = JsonInterface::ToObject<Record>(R"({"s": true, "f": 7})");
  ASSERT_TRUE(boolText.ok());
  EXPECT_EQ(boolText->s, "True");
  EXPECT_FLOAT_EQ(boolText->f, 7);
}

TEST_F(JsonInterfaceTest, ADoubleIntoAnIntFieldFailsWithoutTheLaunchRuleAndRoundsUpWithIt) {
  // The value sits in a nested array to show that the error path is built up through records and
  // indexes.
  auto without = JsonInterface::ToObject<Record>(R"({"lands": [{"index": 2.1}]})");
  ASSERT_FALSE(without.ok());
  EXPECT_NE(without.error().message.find("$.lands[0].index: cannot assign double to int"), std::string::npos)
      << without.error().message;

  // The restart lets the launch importers be registered before any conversion has run. They round
  // towards positive infinity, so 2.1 becomes 3 and -2.9 becomes -2, not -3.
  restart();
  JsonInterface::RegisterLaunchImporters();
  auto up = JsonInterface::ToObject<Record>(R"({"i": 2.1, "lands": [{"index": -2.9}]})");
  ASSERT_TRUE(up.ok()) << up.error().message;
  EXPECT_EQ(up->i, 3);
  EXPECT_EQ(up->lands[0].index, -2);
  // For pairs both sets define the first-use set applies: string to int parses strictly.
  auto text = JsonInterface::ToObject<Record>(R"({"i": "12abc"})");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text->i, 0);
}

TEST_F(JsonInterfaceTest, AWrongShapeFailsNamingTheMember) {
  // A single object is not accepted in place of an array of one, and an array is not accepted in
  // place of a record.
  auto r = JsonInterface::ToObject<Record>(R"({"lands": {"index": 1}})");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find("$.lands"), std::string::npos);
  auto w = JsonInterface::ToObject<Record>(R"({"wx": [1]})");
  EXPECT_FALSE(w.ok());
}

TEST_F(JsonInterfaceTest, ARegisteredImporterReplacesTheFirstUseOne) {
  // The importer is looked up by the pair of JSON kind and field type, so only integers going into
  // strings are affected. After UnregisterImporters the same text fails: the first-use conversion
  // does not come back by itself here.
  JsonInterface::RegisterImporter<std::string>(JsonKind::Int, [](const eng::Json& v) {
    return "#" + std::to_string(v.get<int64_t>());
  });
  auto r = JsonInterface::ToObject<Record>(R"({"s": 5})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->s, "#5");
  JsonInterface::UnregisterImporters();
  EXPECT_FALSE(JsonInterface::ToObject<Record>(R"({"s": 5})").ok());
}

TEST_F(JsonInterfaceTest, ReadIntoKeepsFieldsTheJsonDoesNotName) {
  // Unlike ToObject, which starts from a new record, this overlays an existing one, so values set
  // beforehand survive when the JSON leaves them out.
  Record r;
  r.s = "kept";
  ASSERT_TRUE(JsonInterface::ReadInto(*eng::parseJson(R"({"i": 1})"), r));
  EXPECT_EQ(r.i, 1);
  EXPECT_EQ(r.s, "kept");
}

TEST_F(JsonInterfaceTest, ToStringGivesPlainTextOfScalarsAndJsonOfRecordsInFieldOrder) {
  EXPECT_EQ(JsonInterface::ToString(true), "True");
  EXPECT_EQ(JsonInterface::ToString(std::string("a b")), "a b");
  EXPECT_EQ(JsonInterface::ToString(int32_t(-3)), "-3");
  EXPECT_EQ(JsonInterface::ToString(int64_t(1) << 40), "1099511627776");
  EXPECT_EQ(JsonInterface::ToString(0.1), "0.1");
  EXPECT_EQ(JsonInterface::ToString(std::optional<int32_t>()), "");
  Land land{2, 1.5};
  EXPECT_EQ(JsonInterface::ToString(land), R"({"index":2,"cash":1.5})");
  JsonMap<int32_t> m;
  m.set("b", 1);
  m.set("a", 2);
  // Setting "b" again replaces its value but keeps its place, so it is still written before "a".
  m.set("b", 3);
  EXPECT_EQ(JsonInterface::ToString(m), R"({"b":3,"a":2})");
  Record r;
  r.f = 0.5f;
  std::string text = JsonInterface::ToString(r);
  // Position 1 is directly after the opening brace, so the field bound first is also written
  // first.
  EXPECT_EQ(text.find("\"i\""), 1u);
  EXPECT_NE(text.find("\"f\":0.5"), std::string::npos);  // floats written as doubles
  // An empty optional is written as null instead of being left out. Since null reads as absent,
  // the text can be read back below without creating a Wx.
  EXPECT_NE(text.find("\"wx\":null"), std::string::npos);
  // And back.
  auto back = JsonInterface::ToObject<Record>(text);
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_FLOAT_EQ(back->f, 0.5f);
}

// WriteJson writes only the member; the braces around it come from the caller. The type still
// needs its exporter registered, as the test below does.
struct SelfWriting : IJsonSerializable {
  void WriteJson(JsonWriterWrapper& w) const override { w.Write("kind", "self"); }
};

TEST_F(JsonInterfaceTest, ExportersAreRegisteredOncePerTypeAndCanBeRemoved) {
  JsonInterface::RegisterExporter<SelfWriting>();
  EXPECT_TRUE(JsonInterface::HasExporter(typeid(SelfWriting)));
  EXPECT_EQ(JsonInterface::ToString(SelfWriting{}), R"({"kind":"self"})");
  JsonInterface::UnregisterExporters();
  EXPECT_FALSE(JsonInterface::HasExporter(typeid(SelfWriting)));
}

// Uses plain TEST instead of the fixture, so no context exists, and the assertion guards that
// condition. Converting the text "4" to an int must not depend on one.
TEST(JsonInterfaceWithoutContext, TheFirstUseSetStillApplies) {
  ASSERT_FALSE(Context::installed());
  auto r = JsonInterface::ToObject<Land>(R"({"index": "4", "cash": 1})");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->index, 4);
}

}  // namespace
}  // namespace farm
