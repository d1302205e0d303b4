/*
 * Tests the helpers that read typed values out of an engine::EncodableMap by key (the read*
 * functions, each with an optional fallback) and convert a single EncodableValue (the as*
 * functions). A missing key and a null value both give the fallback. Integers of either width and
 * doubles can be read as int or double. A value of another kind throws TypeError, whose message
 * names the key and the kind found. Doubles that no int64_t can hold also throw.
 */
#include "app/core/utils/channel_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// Holds one entry of each kind so that every test can pick its input by key; "none" is present but
// null, unlike "absent", which is not in the map at all.
const EncodableMap kSample{
    {"name", "Local Disk"},
    {"small", int32_t{-7}},
    {"large", int64_t{5'000'000'000}},
    {"real", 2.9},
    {"negativeReal", -2.9},
    {"flag", true},
    {"none", EncodableValue()},
    {"inner", EncodableMap{{"k", 1}}},
    {"items", EncodableList{1, "two"}},
};

TEST(ChannelValues, MissingAndNullGiveTheFallback) {
  // Both keys must behave alike: a stored null counts as missing.
  for (const char* key : {"absent", "none"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(readString(kSample, key, "dflt"), "dflt");
    EXPECT_EQ(readText(kSample, key, "dflt"), QString("dflt"));
    EXPECT_EQ(readInt(kSample, key, 42), 42);
    EXPECT_EQ(readDouble(kSample, key, 1.5), 1.5);
    EXPECT_TRUE(readBool(kSample, key, true));
    EXPECT_TRUE(readMap(kSample, key).empty());
    EXPECT_TRUE(readList(kSample, key).empty());
  }
}

TEST(ChannelValues, NumbersOfEveryWidthAreRead) {
  EXPECT_EQ(readInt(kSample, "small"), -7);
  // 5e9 does not fit in int32_t, so the int64_t entry must come back unnarrowed.
  EXPECT_EQ(readInt(kSample, "large"), 5'000'000'000);
  EXPECT_EQ(readInt(kSample, "real"), 2);  // truncated toward zero
  // Truncation also goes toward zero for negatives: -2.9 gives -2, where rounding down would give
  // -3.
  EXPECT_EQ(readInt(kSample, "negativeReal"), -2);
  EXPECT_EQ(readDouble(kSample, "small"), -7.0);
  EXPECT_EQ(readDouble(kSample, "large"), 5e9);
  EXPECT_EQ(readDouble(kSample, "real"), 2.9);
  EXPECT_EQ(readString(kSample, "name"), "Local Disk");
  EXPECT_TRUE(readBool(kSample, "flag"));
  EXPECT_EQ(readMap(kSample, "inner"), (EncodableMap{{"k", 1}}));
  EXPECT_EQ(readList(kSample, "items").size(), 2u);
}

TEST(ChannelValues, TextIsReadAsUtf8) {
  // The key holds UTF-8 bytes; readText must decode them as UTF-8 to match the QString built with
  // fromUtf8.
  const EncodableMap map{{"name", "Fotos \xE2\x80\x94 M\xC3\xBCnchen"}};
  EXPECT_EQ(readText(map, "name"), QString::fromUtf8("Fotos — München"));
}

TEST(ChannelValues, AValueOfTheWrongKindIsATypeError) {
  struct Case {
    const char* what;
    std::function<void()> read;
  };
  // "bool as int" shows that a bool is not taken as the number 0 or 1.
  const Case cases[] = {
      {"text as int", [] { readInt(kSample, "name"); }},
      {"bool as int", [] { readInt(kSample, "flag"); }},
      {"text as double", [] { readDouble(kSample, "name"); }},
      {"int as text", [] { readString(kSample, "small"); }},
      {"int as QString", [] { readText(kSample, "small"); }},
      {"int as bool", [] { readBool(kSample, "small"); }},
      {"list as map", [] { readMap(kSample, "items"); }},
      {"map as list", [] { readList(kSample, "inner"); }},
      {"text as map", [] { asMap(EncodableValue("x")); }},
      {"map as list value", [] { asList(EncodableValue(EncodableMap{})); }},
      {"text as number value", [] { asInt(EncodableValue("3")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(c.read(), TypeError);
  }
}

TEST(ChannelValues, DoublesThatNoIntegerHoldsAreTypeErrors) {
  const double cases[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 9.3e18, -9.3e18};
  for (double value : cases) {
    SCOPED_TRACE(value);
    EXPECT_THROW(asInt(EncodableValue(value)), TypeError);
  }
  // -9223372036854775808.0 is exactly -2^63, which equals int64_t's minimum and is accepted;
  // 9.3e18 lies just past int64_t's range of about ±9.22e18 and is refused.
  EXPECT_EQ(asInt(EncodableValue(-9223372036854775808.0)), std::numeric_limits<int64_t>::min());
  // 2^53 is 9007199254740992, the largest integer up to which every integer has an exact double.
  EXPECT_EQ(asDouble(EncodableValue(int64_t{1} << 53)), 9007199254740992.0);
}

TEST(ChannelValues, TheErrorNamesTheKeyAndTheKindFound) {
  try {
    readInt(kSample, "name");
    FAIL() << "no TypeError";
  } catch (const TypeError& error) {
    // The message puts the key in quotes and names the stored kind as "text".
    EXPECT_STREQ(error.what(), "Expected a number for \"name\", got text");
  }
}

}  // namespace
}  // namespace volmera
