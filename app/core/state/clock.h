// The wall clock, injectable so that statistics about "today" or "the last 7 days" can be
// tested on fixed dates. Read on the UI thread only.
#pragma once

#include <chrono>

#include <QDateTime>

namespace volmera {

class Clock {
 public:
  virtual ~Clock() = default;
  // The current local date-time.
  virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock for tests: it shows the time it was set to until told otherwise.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(QDateTime start) : now_(std::move(start)) {}
  ~ManualClock() override;  // uninstalls itself when it is the process-wide clock
  QDateTime now() const override { return now_; }
  void set(QDateTime time) { now_ = std::move(time); }
  void advance(std::chrono::milliseconds by) { now_ = now_.addMSecs(by.count()); }

 private:
  QDateTime now_;
};

// The process-wide clock: the one installed with setClock, else the system clock.
Clock& clock();
// Installs `replacement` (not owned; nullptr goes back to the system clock); returns the one
// before.
Clock* setClock(Clock* replacement);

}  // namespace volmera
