// A value of the wrong kind where a model reads a channel map or stored data (text where a
// number belongs, a list element that is not a map). It fails the whole read; the caller decides
// what that means. Deliberately not an AppException: it is a fault in the data, not a failed
// operation.
#pragma once

#include <stdexcept>

namespace volmera {

class TypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace volmera
