/*
 * Builds the texts of the channel errors. ChannelError's what() is "ChannelError(code, message,
 * details)", where the details are rendered by describeChannelValue. That function walks an
 * EncodableValue recursively with a visitor that has one overload per kind.
 * ChannelNotImplementedError names the method and the native channel.
 */
#include "app/core/errors/channel_error.h"

#include <variant>

#include "engine/channel_contract.h"

namespace volmera {

namespace {

std::string errorText(const std::string& code, const std::string& message,
                      const engine::EncodableValue& details) {
  return "ChannelError(" + code + ", " + message + ", " + describeChannelValue(details) + ")";
}

}  // namespace

// The runtime_error base is initialized first, so its text is built from the parameters before
// they are moved into the members.
ChannelError::ChannelError(std::string code, std::string message, engine::EncodableValue details)
    : std::runtime_error(errorText(code, message, details)),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)) {}

// The channel named is always kNative, whatever channel the call went through.
ChannelNotImplementedError::ChannelNotImplementedError(const std::string& method)
    : std::runtime_error("No implementation found for method " + method +
                         " on channel " + engine::channel::kNative) {}

std::string describeChannelValue(const engine::EncodableValue& value) {
  struct Describe {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(int32_t v) const { return std::to_string(v); }
    std::string operator()(int64_t v) const { return std::to_string(v); }
    // std::to_string prints six decimals, so 1.5 shows as "1.500000".
    std::string operator()(double v) const { return std::to_string(v); }
    // Text is returned as it is, without quotes, so the string "42" and the number 42 read alike.
    std::string operator()(const std::string& v) const { return v; }
    // Nested values recurse, e.g. a list of 1 and a list holding true gives "[1, [true]]".
    std::string operator()(const engine::EncodableList& list) const {
      std::string text = "[";
      for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) text += ", ";
        text += describeChannelValue(list[i]);
      }
      return text + "]";
    }
    std::string operator()(const engine::EncodableMap& map) const {
      std::string text = "{";
      bool first = true;
      for (const auto& [key, entry] : map) {
        if (!first) text += ", ";
        first = false;
        text += key + ": " + describeChannelValue(entry);
      }
      return text + "}";
    }
    // Decoded first, then described like the list it holds.
    std::string operator()(const engine::EncodedList& list) const {
      return describeChannelValue(engine::EncodableValue(list.Decode()));
    }
  };
  // The cast to the variant base lets std::visit pick an overload; a kind without an overload here
  // fails to compile.
  return std::visit(Describe{}, static_cast<const engine::EncodableVariant&>(value));
}

}  // namespace volmera
