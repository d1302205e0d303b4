/*
 * Keeps the process-wide clock: the installed replacement when there is one, else a system clock
 * made on first use.
 */
#include "app/core/state/clock.h"

#include <utility>

namespace volmera {
namespace {
Clock* installed = nullptr;
}  // namespace

ManualClock::~ManualClock() {
  // Clears the slot only when this clock is the one installed, so a destroyed clock is never
  // handed out.
  if (installed == this) installed = nullptr;
}

Clock& clock() {
  if (installed) return *installed;
  static SystemClock systemClock;
  return systemClock;
}

Clock* setClock(Clock* replacement) { return std::exchange(installed, replacement); }

}  // namespace volmera
