// Helpers shared by the engine's Qt tests.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

#include "tests/support/patience.h"

namespace engine_test {

// Runs the event loop until `done` holds or `timeoutMs` passed; answers `done()`.
inline bool ProcessUntil(const std::function<bool()>& done, int timeoutMs = volmera_test::kPatienceMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

// Runs everything already queued (and what that queues in turn, a few rounds deep).
inline void Drain() {
  for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
}

}  // namespace engine_test
