/*
 * Turns caught errors into text, and fixes each AppException's full text once, at construction.
 */
#include "app/core/errors/app_exception.h"

namespace volmera {

std::string describeError(const std::exception_ptr& error) {
  if (!error) return "null";
  try {
    // Rethrowing is the only way to see what an exception_ptr holds; anything not derived from
    // std::exception becomes "unknown error".
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// text_ reads message_ and cause_, so it depends on both being declared, and thus initialized,
// before it.
AppException::AppException(std::string message, std::exception_ptr cause)
    : message_(std::move(message)),
      cause_(std::move(cause)),
      text_("AppException: " + message_ + " (caused by: " + describeError(cause_) + ")") {}

}  // namespace volmera
