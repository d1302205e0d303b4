// The channel's codec over any bytes: a decode never reads past its input, and what it decodes
// encodes to bytes that decode to the same value again, as a bare value, a method call, a reply
// envelope or the items of an encoded list.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "engine/standard_codec.h"

namespace {

using engine::ByteBuffer;
using engine::ByteView;
using engine::EncodableValue;

// Two values alike by their encodings: a NaN is equal to itself so.
void ExpectSameEncoding(const EncodableValue& a, const EncodableValue& b) {
  if (engine::EncodeValue(a) != engine::EncodeValue(b)) std::abort();
}

void ExpectRoundTrip(const EncodableValue& value) {
  const ByteBuffer encoded = engine::EncodeValue(value);
  const engine::Decoded<EncodableValue> again = engine::DecodeValue(encoded);
  if (!again) std::abort();
  ExpectSameEncoding(*again.value, value);
  if (const auto* list = value.As<engine::EncodableList>()) {
    engine::EncodedList kept;
    for (const EncodableValue& item : *list) kept.Append(item);
    if (kept.size() != list->size()) std::abort();
    ExpectSameEncoding(EncodableValue(kept.Decode()), value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteView bytes(data, size);
  if (const engine::Decoded<EncodableValue> value = engine::DecodeValue(bytes)) ExpectRoundTrip(*value.value);

  if (const engine::Decoded<engine::MethodCall> call = engine::DecodeMethodCall(bytes)) {
    const engine::Decoded<engine::MethodCall> again =
        engine::DecodeMethodCall(engine::EncodeMethodCall(call.value->method, call.value->arguments));
    if (!again || again.value->method != call.value->method) std::abort();
    ExpectSameEncoding(again.value->arguments, call.value->arguments);
  }

  const engine::Decoded<engine::MethodReply> reply = engine::DecodeEnvelope(bytes);
  const std::optional<ByteView> successValue = engine::SuccessEnvelopeValue(bytes);
  if (reply && reply.value->kind == engine::MethodReply::Kind::kSuccess) {
    // The undecoded value of a success is the value the whole decode gave.
    if (!successValue) std::abort();
    const engine::Decoded<EncodableValue> value = engine::DecodeValue(*successValue);
    if (!value) std::abort();
    ExpectSameEncoding(*value.value, reply.value->value);
    const engine::Decoded<engine::MethodReply> again =
        engine::DecodeEnvelope(engine::EncodeSuccessEnvelope(reply.value->value));
    if (!again || again.value->kind != engine::MethodReply::Kind::kSuccess) std::abort();
    ExpectSameEncoding(again.value->value, reply.value->value);
  } else if (reply && reply.value->kind == engine::MethodReply::Kind::kError) {
    const engine::MethodReply& error = *reply.value;
    const engine::Decoded<engine::MethodReply> again =
        engine::DecodeEnvelope(engine::EncodeErrorEnvelope(error.code, error.message, error.details));
    if (!again || again.value->kind != engine::MethodReply::Kind::kError || again.value->code != error.code ||
        again.value->message != error.message) {
      std::abort();
    }
    ExpectSameEncoding(again.value->details, error.details);
  }
  return 0;
}
