// The live telemetry of the system monitor: `SystemMonitorNotifier` polls the host for a
// snapshot on a periodic timer, keeps the latest one and four rolling histories for the charts,
// and lets the user pause, resume and choose the polling interval. `systemMonitorProvider` is
// auto-dispose, so polling runs exactly while the monitor screen watches it and every visit
// starts afresh.
//
// UI thread only.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/state/future.h"
#include "app/core/state/provider_scope.h"
#include "app/core/state/scheduler.h"
#include "app/core/state/state_notifier.h"
#include "app/models/system_metrics.h"

namespace volmera {

class NativeBridgeService;

// A chart's values, oldest first. Each poll makes a new list, so a chart can tell a change by
// the pointer alone.
using MetricHistory = std::shared_ptr<const std::vector<double>>;

struct SystemMonitorState {
  static constexpr size_t kHistoryLength = 30;

  SystemMetrics current = SystemMetrics::empty();
  MetricHistory cpuHistory = zeroHistory();
  MetricHistory ramHistory = zeroHistory();
  MetricHistory downloadSpeedHistory = zeroHistory();  // bytes per second
  MetricHistory uploadSpeedHistory = zeroHistory();    // bytes per second
  bool isPaused = false;
  std::chrono::milliseconds refreshInterval{1000};

  struct Patch {
    std::optional<SystemMetrics> current{};
    MetricHistory cpuHistory{};
    MetricHistory ramHistory{};
    MetricHistory downloadSpeedHistory{};
    MetricHistory uploadSpeedHistory{};
    std::optional<bool> isPaused{};
    std::optional<std::chrono::milliseconds> refreshInterval{};
  };
  // Fields not given (a null history included) keep their values.
  SystemMonitorState copyWith(Patch patch) const;

  static MetricHistory zeroHistory();
};

class SystemMonitorNotifier : public StateNotifier<SystemMonitorState> {
 public:
  // Starts with one poll; the periodic timer starts once it has been answered.
  explicit SystemMonitorNotifier(NativeBridgeService& bridge);
  ~SystemMonitorNotifier() override;

  // One poll, unless one is still waiting for its answer (then it does nothing). An empty or
  // unreadable answer leaves the state as it is. Never fails.
  Future<void> fetchMetrics();
  // Pauses (no timer, no polls) or resumes (a poll now and a new timer).
  void togglePause();
  // The new period applies at once while running; while paused it applies on resume.
  void setRefreshInterval(std::chrono::milliseconds interval);

  // Stops the timer; a poll still waiting then publishes nothing.
  void dispose() override;

 private:
  Future<void> _init();
  void _startTimer();

  NativeBridgeService& bridge_;
  TimerHandle _timer;
  bool _isFetching = false;
};

extern const Provider<SystemMonitorNotifier> systemMonitorProvider;

}  // namespace volmera
