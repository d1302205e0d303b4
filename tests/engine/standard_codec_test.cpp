/*
 * Tests the standard codec from both sides. Values, method calls and reply envelopes must round
 * trip, and EncodedList, a list kept in encoded form, must match EncodableList in its bytes, when
 * decoded and under ==. Malformed, cut-off, random and mutated buffers must be refused without a
 * crash. ExpectSame is the strict comparison the round trips share: it checks kinds, map key order
 * and the exact bits of doubles. Bytes builds the hand-written buffers whose first byte is the tag
 * the decoder reads first, with tags 3 to 8 used for int32, int64, float64, string, list and map.
 */
#include "engine/standard_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace engine {
namespace {

// Depth 1 gives an empty list, and each further level wraps the previous value in a one-item list,
// so Nested(3) is [[[]]], three lists deep.
EncodableValue Nested(int depth) {
  EncodableValue value = EncodableList{};
  for (int i = 1; i < depth; ++i) value = EncodableList{value};
  return value;
}

// Seven keys in a fixed order that mix strings, int64 and bools, so batches exercise both key
// order and integer width.
EncodableMap ScanEntry(int i) {
  EncodableMap entry;
  entry.Append("path", "C:\\Users\\me\\file" + std::to_string(i) + ".txt");
  entry.Append("name", "file" + std::to_string(i) + ".txt");
  entry.Append("sizeBytes", int64_t{i} * 4096);
  entry.Append("isDirectory", false);
  entry.Append("modifiedMs", int64_t{1700000000000} + i);
  entry.Append("extension", "txt");
  entry.Append("isAccessible", true);
  return entry;
}

// Equal, and of the same kinds all the way down (the variant's == already compares kinds), and
// with map keys in the same order (EncodableMap's == ignores order).
void ExpectSame(const EncodableValue& expected, const EncodableValue& actual) {
  // index() compares the variant's alternative first, so int32 1 against int64 1 fails here.
  // ASSERT returns from this call, so the As<> dereferences below never meet a value of another
  // kind.
  ASSERT_EQ(expected.index(), actual.index());
  if (const auto* map = expected.As<EncodableMap>()) {
    const auto& other = *actual.As<EncodableMap>();
    ASSERT_EQ(map->size(), other.size());
    // Walks both maps in step, so keys that arrive reordered fail here even though EncodableMap's
    // == would pass them.
    auto it = other.begin();
    for (const auto& [key, value] : *map) {
      EXPECT_EQ(key, it->first);
      ExpectSame(value, it->second);
      ++it;
    }
  } else if (const auto* list = expected.As<EncodableList>()) {
    const auto& other = *actual.As<EncodableList>();
    ASSERT_EQ(list->size(), other.size());
    for (size_t i = 0; i < list->size(); ++i) ExpectSame((*list)[i], other[i]);
  } else if (const auto* number = expected.As<double>()) {
    // Bit for bit: -0.0 and NaN must survive too.
    const double got = *actual.As<double>();
    // Compares the bytes of the two doubles, because == calls NaN unequal to itself and -0.0 equal
    // to 0.0.
    EXPECT_EQ(0, std::memcmp(number, &got, sizeof got));
  } else {
    EXPECT_EQ(expected, actual);
  }
}

struct RoundTripCase {
  const char* name;
  EncodableValue value;
};

TEST(StandardCodec, EveryKindOfValueRoundTrips) {
  EncodableMap mixed;
  mixed.Append("z", 1);
  mixed.Append("a", int64_t{2});
  // An empty key with a null value checks that neither is dropped or refused.
  mixed.Append("", EncodableValue());
  mixed.Append("nested", EncodableMap{{"list", EncodableList{true, false, 3.5}}});
  EncodableList batch;
  for (int i = 0; i < 1000; ++i) batch.emplace_back(ScanEntry(i));

  // Sizes are written in 7-bit groups: 200 is above 127 and needs two bytes, and 20000 is above
  // 16383 and needs three. Invalid UTF-8 must come back byte for byte. Nested(kMaxNestingDepth) is
  // the deepest value accepted; one level more is refused below.
  const std::vector<RoundTripCase> cases = {
      {"null", EncodableValue()},
      {"true", true},
      {"false", false},
      {"int32 zero", int32_t{0}},
      {"int32 min", std::numeric_limits<int32_t>::min()},
      {"int32 max", std::numeric_limits<int32_t>::max()},
      {"int64 zero", int64_t{0}},
      {"int64 min", std::numeric_limits<int64_t>::min()},
      {"int64 max", std::numeric_limits<int64_t>::max()},
      {"double", 1.5},
      {"negative zero", -0.0},
      {"infinity", std::numeric_limits<double>::infinity()},
      {"nan", std::numeric_limits<double>::quiet_NaN()},
      {"empty string", ""},
      {"utf-8 string", "Größe – 容量 📁"},
      {"string with nul", std::string("a\0b", 3)},
      {"string needing a two-byte size", std::string(200, 'x')},
      {"string needing a three-byte size", std::string(20000, 'y')},
      {"invalid utf-8 is carried as is", std::string("\xff\xfe name")},
      {"empty list", EncodableList{}},
      {"list of mixed values", EncodableList{EncodableValue(), 1, int64_t{1}, "1", 1.0}},
      {"empty map", EncodableMap{}},
      {"map keeps key order and kinds", mixed},
      {"deepest nesting allowed", Nested(kMaxNestingDepth)},
      {"batch of scan entries", EncodableMap{{"type", "batch"}, {"entries", batch}}},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ByteBuffer bytes = EncodeValue(c.value);
    Decoded<EncodableValue> decoded = DecodeValue(bytes);
    ASSERT_TRUE(decoded) << decoded.error;
    // Decoded is tested as a bool and carries an error text on failure, which is printed when the
    // assertion fails.
    ExpectSame(c.value, *decoded.value);
  }
}

// A list kept encoded goes out as the list of its items would, reads back as that list, and
// compares equal to it.
TEST(StandardCodec, AnEncodedListIsTheListItEncodes) {
  const EncodableList items = {EncodableMap{{"path", "C:\\a.txt"}, {"sizeBytes", int64_t{5}}}, int32_t{7},
                               EncodableList{"x", true}};
  // Counts of zero, one and all three items; the empty case checks an EncodedList with nothing
  // appended.
  for (size_t count : {size_t{0}, size_t{1}, items.size()}) {
    SCOPED_TRACE(count);
    const EncodableList list(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(count));
    EncodedList encoded;
    for (const EncodableValue& item : list) encoded.Append(item);
    EXPECT_EQ(encoded.size(), count);
    // The encoded list must produce the very bytes of the plain list, both as a bare value and
    // inside a success envelope.
    EXPECT_EQ(EncodeValue(EncodableValue(encoded)), EncodeValue(EncodableValue(list)));
    EXPECT_EQ(EncodeSuccessEnvelope(EncodableValue(encoded)), EncodeSuccessEnvelope(EncodableValue(list)));
    EXPECT_EQ(encoded.Decode(), list);
    // == is checked in both directions, with the encoded list on either side.
    EXPECT_EQ(EncodableValue(encoded), EncodableValue(list));
    EXPECT_EQ(EncodableValue(list), EncodableValue(encoded));
  }
  EncodedList other;
  other.Append(int32_t{8});
  // Lists of the same size but with different items compare unequal, so == looks at the contents.
  EXPECT_FALSE(EncodableValue(other) == EncodableValue(EncodableList{int32_t{7}}));
}

// Lists joined, then cut to their first items, are the lists of those items.
TEST(StandardCodec, EncodedListsJoinAndKeepTheirFirstItems) {
  // A 300-character string, whose size takes two bytes, and 2^40 as int64 put multi-byte items on
  // either side of the join.
  const EncodableList items = {EncodableMap{{"path", "C:\\a.txt"}, {"sizeBytes", int64_t{5}}}, int32_t{7},
                               EncodableList{"x", true}, std::string(300, 'y'), int64_t{1} << 40};
  for (size_t split : {size_t{0}, size_t{2}, items.size()}) {
    // Keeping items.size() + 1 asks for more than exists; the list keeps all its items.
    for (size_t keep : {size_t{0}, size_t{1}, size_t{3}, items.size(), items.size() + 1}) {
      SCOPED_TRACE(std::to_string(split) + " then " + std::to_string(keep));
      EncodedList first;
      EncodedList second;
      for (size_t i = 0; i < items.size(); ++i) (i < split ? first : second).Append(items[i]);
      // Appending by move leaves `second` empty, as the next check shows.
      first.Append(std::move(second));
      EXPECT_EQ(second.size(), 0u);
      first.Truncate(keep);
      const size_t kept = std::min(keep, items.size());
      EXPECT_EQ(first.size(), kept);
      EXPECT_EQ(first.Decode(), EncodableList(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(kept)));
    }
  }
}

// An answer of several mebibytes: built across many growths of its pages, copied, and handed
// over to the envelope part by part, it still reads as the list; the list handed over is empty
// and the copy taken before is untouched.
TEST(StandardCodec, AnEncodedListHandedOverToItsEnvelopeIsTheListItEncodes) {
  EncodableList list;
  EncodedList encoded;
  // Sixty thousand maps are appended, so the encoded pages grow many times.
  for (int i = 0; i < 60'000; ++i) {
    list.push_back(EncodableMap{{"path", "C:\\folder\\file-" + std::to_string(i) + ".txt"}, {"sizeBytes", int64_t{i}}});
    encoded.Append(list.back());
  }
  // Copied before the move, so the copy has to keep its own bytes once the original is emptied.
  const EncodedList copy = encoded;
  // Over 3 MiB (3 << 20 is 3,145,728 bytes), so the answer spans many growths.
  ASSERT_GT(encoded.items().size(), size_t{3} << 20);
  EncodableValue answer(std::move(encoded));
  // Moving the answer into the envelope takes its bytes. The value left behind still holds an
  // EncodedList, but an empty one.
  EXPECT_EQ(EncodeSuccessEnvelope(std::move(answer)), EncodeSuccessEnvelope(EncodableValue(list)));
  ASSERT_TRUE(answer.Is<EncodedList>());
  EXPECT_EQ(answer.As<EncodedList>()->size(), 0u);
  EXPECT_TRUE(answer.As<EncodedList>()->items().empty());
  EXPECT_EQ(copy.Decode(), list);
  EncodableValue empty{EncodedList()};
  // An empty EncodedList moved into an envelope encodes like an empty plain list.
  EXPECT_EQ(EncodeSuccessEnvelope(std::move(empty)), EncodeSuccessEnvelope(EncodableValue(EncodableList())));
}

TEST(StandardCodec, Int32AndInt64StayApart) {
  // Zero and -1 are included so width cannot be told apart by magnitude. Each pair differs in
  // bytes and decodes back to its own kind.
  for (int64_t number : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{123456}}) {
    const ByteBuffer narrow = EncodeValue(static_cast<int32_t>(number));
    const ByteBuffer wide = EncodeValue(number);
    EXPECT_NE(narrow, wide);
    EXPECT_TRUE(DecodeValue(narrow).value->Is<int32_t>());
    EXPECT_TRUE(DecodeValue(wide).value->Is<int64_t>());
  }
}

TEST(StandardCodec, EnvelopesRoundTrip) {
  Decoded<MethodCall> call = DecodeMethodCall(EncodeMethodCall("startScan", EncodableMap{{"driveLetter", "C"}}));
  ASSERT_TRUE(call) << call.error;
  EXPECT_EQ("startScan", call.value->method);
  EXPECT_EQ(EncodableValue(EncodableMap{{"driveLetter", "C"}}), call.value->arguments);

  Decoded<MethodReply> success = DecodeEnvelope(EncodeSuccessEnvelope(int64_t{42}));
  ASSERT_TRUE(success) << success.error;
  EXPECT_EQ(MethodReply::Kind::kSuccess, success.value->kind);
  EXPECT_EQ(EncodableValue(int64_t{42}), success.value->value);

  Decoded<MethodReply> error = DecodeEnvelope(EncodeErrorEnvelope("SCAN_ERROR", "no drive", EncodableList{1}));
  ASSERT_TRUE(error) << error.error;
  EXPECT_EQ(MethodReply::Kind::kError, error.value->kind);
  EXPECT_EQ("SCAN_ERROR", error.value->code);
  EXPECT_EQ("no drive", error.value->message);
  EXPECT_EQ(EncodableValue(EncodableList{1}), error.value->details);

  // An empty buffer is not an error: it decodes as the not-implemented reply.
  Decoded<MethodReply> empty = DecodeEnvelope({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(MethodReply::Kind::kNotImplemented, empty.value->kind);
}

// Narrows each int to one byte; every case below stays within 0 to 255.
ByteBuffer Bytes(std::initializer_list<int> bytes) {
  ByteBuffer out;
  for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
  return out;
}

TEST(StandardCodec, MalformedValuesAreRejected) {
  ByteBuffer tooDeep = EncodeValue(Nested(kMaxNestingDepth + 1));
  ByteBuffer trailing = EncodeValue(1);
  trailing.push_back(0);
  // "size varint too long" has ten 0x80 continuation bytes, more groups than a 64-bit size needs.
  // In "size beyond 64 bits", nine 0xff groups fill 63 bits and the tenth byte's 0x7f sets bits
  // above 63. "huge list count" encodes 2^32 - 1 with no items behind it. In "inner list claims
  // the outer list's bytes", the inner list takes both nulls, leaving the outer's second item
  // missing.
  const struct {
    const char* name;
    ByteBuffer bytes;
  } cases[] = {
      {"nothing", {}},
      {"unknown tag", Bytes({9})},
      {"highest tag", Bytes({255})},
      {"int32 cut short", Bytes({3, 1, 2, 3})},
      {"int64 cut short", Bytes({4, 1, 2, 3, 4, 5, 6, 7})},
      {"float64 cut short", Bytes({5, 0})},
      {"string size past the end", Bytes({6, 5, 'a', 'b'})},
      {"string size varint cut short", Bytes({6, 0x80})},
      {"size varint too long", Bytes({6, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00})},
      {"size beyond 64 bits", Bytes({6, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f})},
      {"list count past the end", Bytes({7, 3, 0, 0})},
      {"huge list count", Bytes({7, 0xff, 0xff, 0xff, 0xff, 0x0f})},
      {"map count past the end", Bytes({8, 2, 6, 1, 'k', 0})},
      {"map key is an integer", Bytes({8, 1, 3, 1, 0, 0, 0, 0})},
      {"map key is null", Bytes({8, 1, 0, 0})},
      {"map value missing", Bytes({8, 1, 6, 1, 'k'})},
      {"duplicate map key", Bytes({8, 2, 6, 1, 'k', 0, 6, 1, 'k', 1})},
      {"nesting too deep", tooDeep},
      {"inner list claims the outer list's bytes", Bytes({7, 2, 7, 2, 0, 0})},
      {"inner map claims the outer list's bytes", Bytes({7, 2, 8, 1, 6, 0, 0})},
      {"map count beyond its entries' least size", Bytes({8, 2, 6, 0, 0, 0})},
      {"duplicate key among many", [] {
         // Forty distinct keys, then "k7" again, so the repeat sits far from its first use and not
         // next to it.
         EncodableMap many;
         for (int i = 0; i < 40; ++i) many.Append("k" + std::to_string(i), i);
         many.Append("k7", 0);
         return EncodeValue(EncodableValue(std::move(many)));
       }()},
      {"bytes after the value", trailing},
  };
  // Every case must be refused and must come with a non-empty error text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded<EncodableValue> decoded = DecodeValue(c.bytes);
    EXPECT_FALSE(decoded);
    EXPECT_FALSE(decoded.error.empty());
  }
}

TEST(StandardCodec, MalformedEnvelopesAreRejected) {
  ByteBuffer callTrailing = EncodeMethodCall("m", EncodableValue());
  callTrailing.push_back(0);
  // In replies, a first byte of 0 is success and 1 is error, as the cases show. "error without
  // details" has a code and an empty message but ends before its details.
  const struct {
    const char* name;
    ByteBuffer bytes;
    bool isCall;
  } cases[] = {
      {"call name is not a string", Bytes({3, 1, 0, 0, 0, 0}), true},
      {"call without arguments", Bytes({6, 1, 'm'}), true},
      {"call with bytes after it", callTrailing, true},
      {"empty call", {}, true},
      {"unknown reply kind", Bytes({2, 0}), false},
      {"success without a value", Bytes({0}), false},
      {"error code is not a string", Bytes({1, 0, 6, 0, 0}), false},
      {"error without details", Bytes({1, 6, 1, 'c', 6, 0}), false},
      {"success with bytes after it", Bytes({0, 0, 0}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.isCall) {
      EXPECT_FALSE(DecodeMethodCall(c.bytes));
    } else {
      EXPECT_FALSE(DecodeEnvelope(c.bytes));
    }
  }
}

// A map of 200,000 keys, all new: each is checked for a repeat and all arrive in their order.
// How the decoding time grows with the size is measured by `bench/run codec`.
TEST(StandardCodec, AMapOfManyKeysDecodesWhole) {
  EncodableMap many;
  for (int i = 0; i < 200000; ++i) many.Append("key" + std::to_string(i), i);
  // Moved into the value, so the test holds only one copy of the large map while encoding.
  const ByteBuffer bytes = EncodeValue(EncodableValue(std::move(many)));
  Decoded<EncodableValue> decoded = DecodeValue(bytes);
  ASSERT_TRUE(decoded) << decoded.error;
  const EncodableMap& map = *decoded.value->As<EncodableMap>();
  ASSERT_EQ(map.size(), 200000u);
  EXPECT_EQ(*map.Find("key0"), EncodableValue(0));
  EXPECT_EQ(*map.Find("key199999"), EncodableValue(199999));
  // The first key decoded is the first key appended, showing the order is kept.
  EXPECT_EQ(map.begin()->first, "key0");
}

// The format is self-delimiting: no cut-off message may pass for a complete one.
TEST(StandardCodec, EveryStrictPrefixIsRejected) {
  // Every kind of value appears, including a 300-byte string with a two-byte size, so the cuts
  // land inside tags, sizes and payloads alike.
  const EncodableValue sample = EncodableMap{
      {"list", EncodableList{int32_t{7}, int64_t{-7}, 2.25, "text", EncodableValue(), true}},
      {"map", EncodableMap{{"inner", std::string(300, 'q')}}},
  };
  const ByteBuffer value = EncodeValue(sample);
  const ByteBuffer call = EncodeMethodCall("recyclePaths", sample);
  const ByteBuffer success = EncodeSuccessEnvelope(sample);
  const ByteBuffer error = EncodeErrorEnvelope("CODE", "message", sample);
  // Every length from 0 up to one byte short of the whole must fail.
  for (size_t size = 0; size < value.size(); ++size) {
    EXPECT_FALSE(DecodeValue(ByteView(value.data(), size))) << size;
  }
  for (size_t size = 0; size < call.size(); ++size) {
    EXPECT_FALSE(DecodeMethodCall(ByteView(call.data(), size))) << size;
  }
  // The empty reply is the not-implemented answer by design; every longer cut is refused.
  for (const ByteBuffer* reply : {&success, &error}) {
    for (size_t size = 1; size < reply->size(); ++size) {
      EXPECT_FALSE(DecodeEnvelope(ByteView(reply->data(), size))) << size;
    }
  }
}

// Random and mutated buffers never crash the decoders, and whatever they accept encodes back to
// the very bytes they read (apart from over-long sizes, which the encoder never writes).
TEST(StandardCodec, RandomAndMutatedInputNeverCrashes) {
  // A fixed seed, so a failing round repeats on every run.
  std::mt19937 random(20240611);
  const std::vector<ByteBuffer> seeds = {
      EncodeValue(EncodableMap{{"type", "batch"}, {"entries", EncodableList{ScanEntry(1), ScanEntry(2)}}}),
      EncodeMethodCall("startScan", EncodableMap{{"driveLetter", "D"}}),
      EncodeSuccessEnvelope(EncodableList{1, int64_t{2}, 3.0, "four"}),
      EncodeErrorEnvelope("E", "m", EncodableMap{{"k", EncodableList{}}}),
      EncodeValue(Nested(40)),
  };
  size_t accepted = 0;
  // Even rounds build buffers of up to 47 bytes whose bytes are mostly 0 to 9, near the tags in
  // use; about one byte in twelve is fully random. Odd rounds apply one to four overwrites,
  // deletions, insertions or truncations to a seed.
  for (int round = 0; round < 200000; ++round) {
    ByteBuffer bytes;
    if (round % 2 == 0) {
      bytes.resize(random() % 48);
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % 12 == 0 ? random() : random() % 10);
    } else {
      bytes = seeds[random() % seeds.size()];
      const int mutations = 1 + static_cast<int>(random() % 4);
      // Stops early once truncation or deletion has emptied the buffer, since `at` needs a
      // non-empty buffer.
      for (int m = 0; m < mutations && !bytes.empty(); ++m) {
        const size_t at = random() % bytes.size();
        switch (random() % 4) {
          case 0: bytes[at] = static_cast<uint8_t>(random()); break;
          case 1: bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at)); break;
          case 2: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(random())); break;
          default: bytes.resize(at); break;
        }
      }
    }
    // The value is re-encoded and decoded again and then compared, rather than its bytes compared,
    // so an over-long size the decoder accepted does not count as a failure.
    if (Decoded<EncodableValue> value = DecodeValue(bytes)) {
      ++accepted;
      Decoded<EncodableValue> again = DecodeValue(EncodeValue(*value.value));
      ASSERT_TRUE(again) << again.error;
      ExpectSame(*value.value, *again.value);
    }
    // For calls only the method name is compared after the second decode.
    if (Decoded<MethodCall> call = DecodeMethodCall(bytes)) {
      ++accepted;
      Decoded<MethodCall> again = DecodeMethodCall(EncodeMethodCall(call.value->method, call.value->arguments));
      ASSERT_TRUE(again) << again.error;
      EXPECT_EQ(call.value->method, again.value->method);
    }
    // Envelopes are only counted; a decoded reply is not re-encoded.
    if (DecodeEnvelope(bytes)) ++accepted;
  }
  // The inputs are close enough to real messages that some decode: the run exercises the
  // success paths, not only the first check.
  EXPECT_GT(accepted, 1000u);
}

}  // namespace
}  // namespace engine
