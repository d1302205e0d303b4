#include "engine/standard_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <functional>
#include <string_view>
#include <utility>

namespace engine {
namespace {

static_assert(std::endian::native == std::endian::little, "the wire format is little-endian");

enum Tag : uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kFloat64 = 5,
  kString = 6,
  kList = 7,
  kMap = 8,
};

enum EnvelopeKind : uint8_t { kSuccessEnvelope = 0, kErrorEnvelope = 1 };

// ---- Encoding: one pass, appending to the caller's buffer ----

// Writes `size` as a varint at `at`; answers the number of bytes written (at most 10).
size_t PutSize(uint64_t size, uint8_t* at) {
  size_t count = 0;
  while (size >= 0x80) {
    at[count++] = static_cast<uint8_t>(size | 0x80);
    size >>= 7;
  }
  at[count++] = static_cast<uint8_t>(size);
  return count;
}

// Each append grows the buffer once and copies into it: a batch of scan entries is hundreds of
// kilobytes, written piece by piece. The writer writes to a vector (a message) or to the paged
// buffer of an encoded list; `Grow` is all it asks of either.
uint8_t* Grow(ByteBuffer& out, size_t count) {
  const size_t at = out.size();
  out.resize(at + count);
  return out.data() + at;
}

uint8_t* Grow(PagedBytes& out, size_t count) { return out.Extend(count); }

template <typename Out>
void AppendBytes(const uint8_t* bytes, size_t count, Out& out) {
  if (count > 0) std::memcpy(Grow(out, count), bytes, count);
}

template <typename Out>
void AppendHeader(uint8_t tag, uint64_t size, Out& out) {
  uint8_t header[11];
  header[0] = tag;
  AppendBytes(header, 1 + PutSize(size, header + 1), out);
}

template <typename Out>
void AppendString(const std::string& text, Out& out) {
  uint8_t header[11];
  header[0] = kString;
  const size_t headerSize = 1 + PutSize(text.size(), header + 1);
  uint8_t* at = Grow(out, headerSize + text.size());
  std::memcpy(at, header, headerSize);
  std::memcpy(at + headerSize, text.data(), text.size());
}

template <typename T, typename Out>
void AppendNumber(uint8_t tag, T value, Out& out) {
  uint8_t* at = Grow(out, 1 + sizeof(T));
  at[0] = tag;
  std::memcpy(at + 1, &value, sizeof(T));
}

template <typename Out>
struct ValueWriter {
  Out& out;

  void operator()(std::monostate) { *Grow(out, 1) = kNull; }
  void operator()(bool value) { *Grow(out, 1) = value ? kTrue : kFalse; }
  void operator()(int32_t value) { AppendNumber(kInt32, value, out); }
  void operator()(int64_t value) { AppendNumber(kInt64, value, out); }
  void operator()(double value) { AppendNumber(kFloat64, value, out); }
  void operator()(const std::string& value) { AppendString(value, out); }
  void operator()(const EncodableList& list) {
    AppendHeader(kList, list.size(), out);
    for (const EncodableValue& item : list) std::visit(*this, static_cast<const EncodableVariant&>(item));
  }
  void operator()(const EncodableMap& map) {
    AppendHeader(kMap, map.size(), out);
    for (const auto& [key, item] : map) {
      AppendString(key, out);
      std::visit(*this, static_cast<const EncodableVariant&>(item));
    }
  }
  void operator()(const EncodedList& list) {
    AppendHeader(kList, list.size(), out);
    AppendBytes(list.items().data(), list.items().size(), out);
  }
};

template <typename Out>
void Write(const EncodableValue& value, Out& out) {
  std::visit(ValueWriter<Out>{out}, static_cast<const EncodableVariant&>(value));
}

// A first guess at the encoded size, so that a typical message grows its buffer a few times at
// most. For a list (a batch of scan entries) it looks at the first element only.
size_t EstimateSize(const EncodableValue& value) {
  if (const auto* list = value.As<EncodableList>()) {
    return 16 + (list->empty() ? 0 : list->size() * EstimateSize(list->front()));
  }
  if (const auto* map = value.As<EncodableMap>()) {
    size_t size = 16;
    for (const auto& [key, item] : *map) {
      size += key.size() + 2 + (item.Is<std::string>() ? item.As<std::string>()->size() + 2 : 9);
    }
    return size;
  }
  if (const auto* text = value.As<std::string>()) return text->size() + 11;
  if (const auto* encoded = value.As<EncodedList>()) return encoded->items().size() + 11;
  return 9;
}

// ---- Decoding: a cursor that refuses to read past the end ----

// Whether a big map repeats a key, checked once all are read: their hashes and positions are
// sorted by hash, a byte at a time, and only keys of equal hashes are compared. Every pass reads
// and writes in order, so the time per key stays the same however big the map (a set of the keys
// seen, probed at random, cost more per key the more there were).
bool RepeatsAKey(const EncodableMap& map) {
  std::vector<uint64_t> keys(map.size());  // hash << 32 | position
  for (size_t i = 0; i < keys.size(); ++i) {
    const auto hash = static_cast<uint32_t>(std::hash<std::string_view>{}(map.begin()[i].first));
    keys[i] = (uint64_t{hash} << 32) | i;
  }
  std::vector<uint64_t> sorted(keys.size());
  for (unsigned shift = 32; shift < 64; shift += 8) {
    size_t starts[257] = {};
    for (const uint64_t key : keys) ++starts[((key >> shift) & 0xFF) + 1];
    for (size_t digit = 1; digit <= 256; ++digit) starts[digit] += starts[digit - 1];
    for (const uint64_t key : keys) sorted[starts[(key >> shift) & 0xFF]++] = key;
    keys.swap(sorted);
  }
  const auto keyAt = [&](uint64_t key) -> const std::string& { return map.begin()[static_cast<uint32_t>(key)].first; };
  for (size_t first = 0; first < keys.size();) {
    size_t end = first + 1;
    while (end < keys.size() && (keys[end] >> 32) == (keys[first] >> 32)) ++end;
    if (end - first > 1) {
      // Keys of one hash, in order of their text: a repeat lies next to its first.
      std::sort(keys.begin() + first, keys.begin() + end, [&](uint64_t a, uint64_t b) { return keyAt(a) < keyAt(b); });
      for (size_t i = first + 1; i < end; ++i) {
        if (keyAt(keys[i]) == keyAt(keys[i - 1])) return true;
      }
    }
    first = end;
  }
  return false;
}

// Reads the varint at `pos` into `value`; false (and `pos` moved past what was read) when the
// bytes end first or it does not fit 64 bits.
enum class VarintRead { kOk, kTruncated, kOutOfRange };
VarintRead ReadVarint(ByteView bytes, size_t& pos, uint64_t& value) {
  uint64_t result = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (pos >= bytes.size()) return VarintRead::kTruncated;
    const uint8_t byte = bytes[pos++];
    const uint64_t bits = byte & 0x7F;
    if (shift == 63 && bits > 1) return VarintRead::kOutOfRange;
    result |= bits << shift;
    if ((byte & 0x80) == 0) {
      value = result;
      return VarintRead::kOk;
    }
  }
  return VarintRead::kOutOfRange;
}

class Reader {
 public:
  explicit Reader(ByteView bytes) : bytes_(bytes) {}

  bool AtEnd() const { return pos_ == bytes_.size(); }
  size_t remaining() const { return bytes_.size() - pos_; }
  // The bytes left that no open list or map has yet claimed for its items still to come.
  // Reading a value's own header can eat into those claims when the message is short.
  size_t unclaimed() const { return remaining() > claimed_ ? remaining() - claimed_ : 0; }
  const std::string& error() const { return error_; }

  bool Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message) + " at byte " + std::to_string(pos_);
    return false;
  }

  bool ReadByte(uint8_t& value) {
    if (remaining() < 1) return Fail("unexpected end of message");
    value = bytes_[pos_++];
    return true;
  }

  bool ReadSize(size_t& size) {
    uint64_t result = 0;
    switch (ReadVarint(bytes_, pos_, result)) {
      case VarintRead::kTruncated:
        return Fail("unexpected end of message");
      case VarintRead::kOutOfRange:
        return Fail("size out of range");
      case VarintRead::kOk:
        break;
    }
    // Every size counts bytes or items of this message, so none can exceed what is left once
    // the open lists and maps have had the least their remaining items take.
    if (result > unclaimed()) return Fail("size past the end of the message");
    size = static_cast<size_t>(result);
    return true;
  }

  template <typename T>
  bool ReadRaw(T& value) {
    if (remaining() < sizeof(T)) return Fail("unexpected end of message");
    std::memcpy(&value, bytes_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }

  bool ReadStringBody(std::string& text) {
    size_t size = 0;
    if (!ReadSize(size)) return false;
    text.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), size);
    pos_ += size;
    return true;
  }

  bool ReadString(std::string& text) {
    uint8_t tag = 0;
    if (!ReadByte(tag)) return false;
    if (tag != kString) return Fail("expected a string");
    return ReadStringBody(text);
  }

  bool ReadValue(EncodableValue& value, int depth) {
    uint8_t tag = 0;
    if (!ReadByte(tag)) return false;
    switch (tag) {
      case kNull:
        value = EncodableValue();
        return true;
      case kTrue:
        value = true;
        return true;
      case kFalse:
        value = false;
        return true;
      case kInt32: {
        int32_t number = 0;
        if (!ReadRaw(number)) return false;
        value = number;
        return true;
      }
      case kInt64: {
        int64_t number = 0;
        if (!ReadRaw(number)) return false;
        value = number;
        return true;
      }
      case kFloat64: {
        double number = 0;
        if (!ReadRaw(number)) return false;
        value = number;
        return true;
      }
      case kString: {
        std::string text;
        if (!ReadStringBody(text)) return false;
        value = std::move(text);
        return true;
      }
      case kList:
        return ReadList(value, depth);
      case kMap:
        return ReadMap(value, depth);
      default:
        return Fail("unknown value tag " + std::to_string(tag));
    }
  }

 private:
  // Reads a list's or map's count and claims the least its items take (`leastItemSize` bytes
  // each), so that nested counts cannot each promise the same bytes: whatever is reserved on
  // a count's word, summed over every open list and map, stays within the message's size.
  bool ReadCount(size_t& count, size_t leastItemSize) {
    size_t size = 0;
    if (!ReadSize(size)) return false;
    if (size > unclaimed() / leastItemSize) return Fail("count past the end of the message");
    count = size;
    claimed_ += count * leastItemSize;
    return true;
  }

  // An item begins: the bytes claimed for it are now its own to read.
  void StartItem(size_t leastItemSize) { claimed_ -= leastItemSize; }

  bool ReadList(EncodableValue& value, int depth) {
    if (depth >= kMaxNestingDepth) return Fail("nesting too deep");
    constexpr size_t kLeastValueSize = 1;  // a tag
    size_t count = 0;
    if (!ReadCount(count, kLeastValueSize)) return false;
    EncodableList list;
    list.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      StartItem(kLeastValueSize);
      list.emplace_back();
      if (!ReadValue(list.back(), depth + 1)) return false;
    }
    value = std::move(list);
    return true;
  }

  bool ReadMap(EncodableValue& value, int depth) {
    if (depth >= kMaxNestingDepth) return Fail("nesting too deep");
    constexpr size_t kLeastEntrySize = 3;  // an empty key (tag and size) and a value's tag
    // Up to this many keys a scan of the keys read so far is cheaper than a hash set.
    constexpr size_t kMaxKeysScanned = 16;
    size_t count = 0;
    if (!ReadCount(count, kLeastEntrySize)) return false;
    EncodableMap map;
    map.Reserve(count);
    for (size_t i = 0; i < count; ++i) {
      StartItem(kLeastEntrySize);
      std::string key;
      if (!ReadString(key)) return Fail("map key is not a string");
      if (count <= kMaxKeysScanned && map.Contains(key)) return Fail("duplicate map key");
      EncodableValue item;
      if (!ReadValue(item, depth + 1)) return false;
      map.Append(std::move(key), std::move(item));
    }
    if (count > kMaxKeysScanned && RepeatsAKey(map)) return Fail("duplicate map key");
    value = std::move(map);
    return true;
  }

  ByteView bytes_;
  size_t pos_ = 0;
  size_t claimed_ = 0;
  std::string error_;
};

// Runs one decode. Memory may still run out for a message that is well-formed and merely big;
// that is this message's failure, answered like any other, and must not end the process.
template <typename T, typename Decode>
Decoded<T> Guarded(Decode&& decode) {
  try {
    return decode();
  } catch (const std::bad_alloc&) {
    return {std::nullopt, "not enough memory to decode the message"};
  }
}

template <typename T>
Decoded<T> Finish(Reader& reader, bool ok, T&& value) {
  if (ok && !reader.AtEnd()) ok = reader.Fail("unexpected bytes after the message");
  if (!ok) return {std::nullopt, reader.error()};
  return {std::forward<T>(value), {}};
}

}  // namespace

EncodedReader::EncodedReader(ByteView bytes) : bytes_(bytes) {}

bool EncodedReader::Header(uint8_t tag, size_t& size) {
  if (failed_ || pos_ >= bytes_.size() || bytes_[pos_] != tag) return false;
  size_t at = pos_ + 1;
  uint64_t value = 0;
  if (ReadVarint(bytes_, at, value) != VarintRead::kOk || value > bytes_.size() - at) {
    failed_ = true;
    return false;
  }
  pos_ = at;
  size = static_cast<size_t>(value);
  return true;
}

bool EncodedReader::ReadMapHeader(size_t& count) { return Header(kMap, count); }

bool EncodedReader::ReadListHeader(size_t& count) { return Header(kList, count); }

bool EncodedReader::ReadString(std::string_view& text) {
  const size_t at = pos_;
  size_t size = 0;
  if (!Header(kString, size)) return false;
  if (size > bytes_.size() - pos_) {
    pos_ = at;
    failed_ = true;
    return false;
  }
  text = std::string_view(reinterpret_cast<const char*>(bytes_.data() + pos_), size);
  pos_ += size;
  return true;
}

bool EncodedReader::ReadBool(bool& value) {
  if (failed_ || pos_ >= bytes_.size() || (bytes_[pos_] != kTrue && bytes_[pos_] != kFalse)) return false;
  value = bytes_[pos_++] == kTrue;
  return true;
}

bool EncodedReader::ReadInteger(int64_t& value) {
  if (failed_ || pos_ >= bytes_.size()) return false;
  const uint8_t tag = bytes_[pos_];
  const size_t width = tag == kInt32 ? 4 : tag == kInt64 ? 8 : 0;
  if (width == 0) return false;
  if (bytes_.size() - pos_ - 1 < width) {
    failed_ = true;
    return false;
  }
  if (width == 4) {
    int32_t number = 0;
    std::memcpy(&number, bytes_.data() + pos_ + 1, 4);
    value = number;
  } else {
    std::memcpy(&value, bytes_.data() + pos_ + 1, 8);
  }
  pos_ += 1 + width;
  return true;
}

void EncodedList::Append(const EncodableValue& item) {
  Write(item, items_);
  ++count_;
}

void EncodedList::Append(EncodedList&& other) {
  if (count_ == 0) {
    items_ = std::move(other.items_);
  } else if (const std::span<const uint8_t> bytes = other.items(); !bytes.empty()) {
    std::memcpy(items_.Extend(bytes.size()), bytes.data(), bytes.size());
    other.items_ = PagedBytes();
  }
  count_ += std::exchange(other.count_, 0);
}

void EncodedList::Truncate(size_t count) {
  if (count >= count_) return;
  // The items were written here, so they read back whole: only their ends are wanted.
  Reader reader(items());
  EncodableValue skipped;
  for (size_t i = 0; i < count; ++i) reader.ReadValue(skipped, 0);
  items_.Truncate(items_.size() - reader.remaining());
  count_ = count;
}

EncodableList EncodedList::Decode() const {
  Decoded<EncodableValue> decoded = DecodeValue(EncodeValue(EncodableValue(*this)));
  EncodableList* list = decoded.value ? decoded.value->As<EncodableList>() : nullptr;
  return list ? std::move(*list) : EncodableList();
}

bool EncodeAlike(const EncodableValue& a, const EncodableValue& b) { return EncodeValue(a) == EncodeValue(b); }

void AppendEncodedValue(const EncodableValue& value, ByteBuffer& out) { Write(value, out); }

ByteBuffer EncodeValue(const EncodableValue& value) {
  ByteBuffer out;
  out.reserve(EstimateSize(value));
  AppendEncodedValue(value, out);
  return out;
}

Decoded<EncodableValue> DecodeValue(ByteView bytes) {
  return Guarded<EncodableValue>([bytes] {
    Reader reader(bytes);
    EncodableValue value;
    const bool ok = reader.ReadValue(value, 0);
    return Finish(reader, ok, std::move(value));
  });
}

ByteBuffer EncodeMethodCall(const std::string& method, const EncodableValue& arguments) {
  ByteBuffer out;
  out.reserve(method.size() + EstimateSize(arguments) + 11);
  AppendString(method, out);
  AppendEncodedValue(arguments, out);
  return out;
}

Decoded<MethodCall> DecodeMethodCall(ByteView bytes) {
  return Guarded<MethodCall>([bytes] {
    Reader reader(bytes);
    MethodCall call;
    const bool ok = reader.ReadString(call.method) && reader.ReadValue(call.arguments, 0);
    return Finish(reader, ok, std::move(call));
  });
}

ByteBuffer EncodeSuccessEnvelope(const EncodableValue& value) {
  ByteBuffer out;
  out.reserve(EstimateSize(value) + 1);
  out.push_back(kSuccessEnvelope);
  AppendEncodedValue(value, out);
  return out;
}

ByteBuffer EncodeSuccessEnvelope(EncodableValue&& value) {
  EncodedList* list = value.As<EncodedList>();
  if (list == nullptr) return EncodeSuccessEnvelope(std::as_const(value));
  ByteBuffer out;
  out.reserve(EstimateSize(value) + 1);
  out.push_back(kSuccessEnvelope);
  AppendHeader(kList, list->size(), out);
  list->MoveItemsInto(out);
  return out;
}

ByteBuffer EncodeErrorEnvelope(const std::string& code, const std::string& message,
                               const EncodableValue& details) {
  ByteBuffer out;
  out.reserve(code.size() + message.size() + EstimateSize(details) + 23);
  out.push_back(kErrorEnvelope);
  AppendString(code, out);
  AppendString(message, out);
  AppendEncodedValue(details, out);
  return out;
}

std::optional<ByteView> SuccessEnvelopeValue(ByteView bytes) {
  if (bytes.empty() || bytes[0] != kSuccessEnvelope) return std::nullopt;
  return bytes.subspan(1);
}

Decoded<MethodReply> DecodeEnvelope(ByteView bytes) {
  if (bytes.empty()) {
    MethodReply reply;
    reply.kind = MethodReply::Kind::kNotImplemented;
    return {std::move(reply), {}};
  }
  return Guarded<MethodReply>([bytes] {
    MethodReply reply;
    Reader reader(bytes);
    uint8_t kind = 0;
    bool ok = reader.ReadByte(kind);
    if (kind == kSuccessEnvelope) {
      reply.kind = MethodReply::Kind::kSuccess;
      ok = ok && reader.ReadValue(reply.value, 0);
    } else if (kind == kErrorEnvelope) {
      reply.kind = MethodReply::Kind::kError;
      ok = ok && reader.ReadString(reply.code) && reader.ReadString(reply.message) &&
           reader.ReadValue(reply.details, 0);
    } else {
      ok = reader.Fail("unknown reply kind " + std::to_string(kind));
    }
    return Finish(reader, ok, std::move(reply));
  });
}

}  // namespace engine
