// One incoming call of a method channel: the method's name and its arguments.
#pragma once

#include <string>

#include "engine/encodable_value.h"

namespace engine {

struct MethodCall {
  std::string method;
  EncodableValue arguments;  // null when the call carries none
};

}  // namespace engine
