// The standard method codec: the wire format of every channel message.
//
// Values: one tag byte, then
//   null, true, false         nothing
//   int32 / int64 / float64   4 / 8 / 8 bytes, little-endian (int32 and int64 stay distinct)
//   string                    size (varint) and that many bytes
//   list                      count (varint) and the values
//   map                       count (varint) and for each entry a string value (the key), then the value
// Sizes and counts are unsigned LEB128 varints of at most 10 bytes.
// Envelopes: a method call is the name (a string value) followed by the arguments (a value);
// a success reply is byte 0 and the value; an error reply is byte 1, the code and the message
// (string values) and the details (a value); an empty message is the not-implemented reply.
//
// Decoding is bounds-checked and never trusts a size: truncated input, unknown tags, sizes past
// the end, non-string or repeated map keys, nesting deeper than kMaxNestingDepth and bytes left
// over after the message are errors. Its time is linear in the message's size, and what it
// reserves on a count's word is bounded by the bytes that are left for those items; running
// out of memory is an error of that message like any other. String bytes are not checked for
// UTF-8: file names need not be valid UTF-8, and one odd name must not cost a whole batch of
// entries; readers that need text convert with replacement (QString::fromUtf8 does).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app_client.h"
#include "engine/encodable_value.h"
#include "engine/method_call.h"

namespace engine {

using ByteBuffer = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline constexpr int kMaxNestingDepth = 128;

// The outcome of one decode: a value, or the reason the bytes were refused.
template <typename T>
struct Decoded {
  std::optional<T> value;
  std::string error;
  explicit operator bool() const { return value.has_value(); }
};

// Appends the encoding of `value` to `out` in one pass.
void AppendEncodedValue(const EncodableValue& value, ByteBuffer& out);
ByteBuffer EncodeValue(const EncodableValue& value);
Decoded<EncodableValue> DecodeValue(ByteView bytes);

// Reads an encoded value a part at a time, for a reader that expects one shape and takes what
// it needs without building values (a drive scan's batches of entry maps). Each Read answers
// false, and moves nothing, when the next value is not of its kind; once bytes end too soon,
// every Read answers false. A list's or map's header
// leaves the reader at its first item; a map's items are its keys (strings) and values in turn.
class EncodedReader {
 public:
  explicit EncodedReader(ByteView bytes);
  bool ReadMapHeader(size_t& count);
  bool ReadListHeader(size_t& count);
  // Borrowed from the bytes.
  bool ReadString(std::string_view& text);
  bool ReadBool(bool& value);
  // An int32 or an int64.
  bool ReadInteger(int64_t& value);
  bool AtEnd() const { return pos_ == bytes_.size(); }
  // The bytes not read yet: what a count read so far can be trusted to hold at most.
  size_t Remaining() const { return bytes_.size() - pos_; }

 private:
  bool Header(uint8_t tag, size_t& size);
  ByteView bytes_;
  size_t pos_ = 0;
  bool failed_ = false;
};

ByteBuffer EncodeMethodCall(const std::string& method, const EncodableValue& arguments);
Decoded<MethodCall> DecodeMethodCall(ByteView bytes);

ByteBuffer EncodeSuccessEnvelope(const EncodableValue& value);
// The same, taking over `value`: an encoded list is handed over, not copied, and left empty.
ByteBuffer EncodeSuccessEnvelope(EncodableValue&& value);
ByteBuffer EncodeErrorEnvelope(const std::string& code, const std::string& message,
                               const EncodableValue& details);
// The encoded value of a success envelope, undecoded; none for any other message.
std::optional<ByteView> SuccessEnvelopeValue(ByteView bytes);
// An empty message decodes to kNotImplemented.
Decoded<MethodReply> DecodeEnvelope(ByteView bytes);

}  // namespace engine
