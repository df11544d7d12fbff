/*
 * Pins down how a JSON value is built and changed: which kind each constructor gives, how object
 * members are set and looked up, and how arrays grow. Several checks compare addresses rather than
 * contents, to show that a returned reference is the stored value itself; the last test relies on
 * this to fill a nested array in place.
 */
#include "manager/json/json_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace trevn::manager {
namespace {

TEST(JsonValue, ConstructorsGiveTheirKinds) {
    // A literal has to end up as a string. A char pointer converts to bool by a built-in
    // conversion, which would win over the conversion to std::string if no constructor took the
    // pointer itself.
    const JsonValue text("x");
    EXPECT_EQ(text.kind, JsonKind::String);
    EXPECT_EQ(text.text, "x");

    const JsonValue flag(true);
    EXPECT_EQ(flag.kind, JsonKind::Bool);
    EXPECT_TRUE(flag.boolean);

    const JsonValue small(-3);
    EXPECT_EQ(small.kind, JsonKind::Number);
    EXPECT_TRUE(small.integer);
    EXPECT_EQ(small.int_value, -3);
    EXPECT_EQ(small.number, -3.0);

    const JsonValue big(std::optional<std::int64_t>(INT64_MIN));
    EXPECT_TRUE(big.integer);
    EXPECT_EQ(big.int_value, INT64_MIN);
    EXPECT_EQ(JsonValue(std::optional<std::int64_t>()).kind, JsonKind::Null);

    // 2.0 is whole but not marked as an integer: the flag tells how the value was made, not
    // whether it has a fraction.
    const JsonValue whole(std::optional<double>(2.0));
    EXPECT_EQ(whole.kind, JsonKind::Number);
    EXPECT_FALSE(whole.integer);
    EXPECT_EQ(whole.number, 2.0);
    EXPECT_EQ(JsonValue(std::optional<double>()).kind, JsonKind::Null);

    EXPECT_EQ(JsonValue::array().kind, JsonKind::Array);
    EXPECT_EQ(JsonValue::object().kind, JsonKind::Object);
}

TEST(JsonValue, SetReplacesInPlaceOrAppends) {
    JsonValue object = JsonValue::object();
    object.set("a", 1);
    object.set("b", 2);
    object.set("c", 3);
    // Replacing keeps b in second place and may change its kind, here from a number to a string.
    JsonValue& stored = object.set("b", "two");
    EXPECT_EQ(&stored, &object.members[1].value);
    JsonValue& added = object.set("d", 4);
    EXPECT_EQ(&added, &object.members[3].value);

    ASSERT_EQ(object.members.size(), 4u);
    const char* keys[] = {"a", "b", "c", "d"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(object.members[i].key, keys[i]);
    EXPECT_EQ(object.get("b").text, "two");
}

TEST(JsonValue, GetAnswersTheSharedNullWhenNothingIsThere) {
    JsonValue object = JsonValue::object();
    object.set("a", 1);
    JsonValue array = JsonValue::array();
    array.push_back(1);

    // An object without the key, an array and a string all answer the same null object, so lookups
    // can be chained without a check between the steps.
    const JsonValue& missing = object.get("b");
    EXPECT_EQ(missing.kind, JsonKind::Null);
    EXPECT_EQ(&missing, &array.get("a"));
    EXPECT_EQ(&missing, &JsonValue("a").get("a"));
    EXPECT_EQ(object.get("a").int_value, 1);

    EXPECT_EQ(object.find("b"), nullptr);
    EXPECT_EQ(array.find("a"), nullptr);
    ASSERT_NE(object.find("a"), nullptr);
    object.find("a")->int_value = 5;
    EXPECT_EQ(object.get("a").int_value, 5);
}

TEST(JsonValue, PushBackAnswersTheElement) {
    JsonValue array = JsonValue::array();
    array.push_back(1);
    JsonValue& inner = array.push_back(JsonValue::array());
    inner.push_back("x");
    ASSERT_EQ(array.items.size(), 2u);
    ASSERT_EQ(array.items[1].items.size(), 1u);
    EXPECT_EQ(array.items[1].items[0].text, "x");
}

}  // namespace
}  // namespace trevn::manager
