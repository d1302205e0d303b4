/*
 * Holds the monitor's state and drives its polling. The constructor sends one poll through
 * `_init`, and the periodic timer is armed only after that poll is answered. Each readable reply
 * replaces `current` and shifts all four histories by one value. `_isFetching` stops polls from
 * overlapping, and liveness tokens let a reply that arrives after disposal return without touching
 * any member.
 */
#include "app/features/monitor/system_monitor_provider.h"

#include <exception>

#include "app/services/native_bridge_service.h"

namespace volmera {
namespace {

// `history` without its oldest value and with `value` appended, as a new list.
MetricHistory shifted(const MetricHistory& history, double value) {
  // Reads from `begin() + 1`, so the history must hold at least one value. The histories start as
  // `kHistoryLength` zeros and each shift keeps that length: 30 values in, 29 copied plus `value`,
  // 30 out.
  auto next = std::make_shared<std::vector<double>>(history->begin() + 1, history->end());
  next->push_back(value);
  return next;
}

}  // namespace

MetricHistory SystemMonitorState::zeroHistory() {
  return std::make_shared<const std::vector<double>>(kHistoryLength, 0.0);
}

SystemMonitorState SystemMonitorState::copyWith(Patch patch) const {
  SystemMonitorState next = *this;
  // A null history pointer counts as unset, so a patch can never clear a history.
  if (patch.current) next.current = std::move(*patch.current);
  if (patch.cpuHistory) next.cpuHistory = std::move(patch.cpuHistory);
  if (patch.ramHistory) next.ramHistory = std::move(patch.ramHistory);
  if (patch.downloadSpeedHistory) next.downloadSpeedHistory = std::move(patch.downloadSpeedHistory);
  if (patch.uploadSpeedHistory) next.uploadSpeedHistory = std::move(patch.uploadSpeedHistory);
  if (patch.isPaused) next.isPaused = *patch.isPaused;
  if (patch.refreshInterval) next.refreshInterval = *patch.refreshInterval;
  return next;
}

SystemMonitorNotifier::SystemMonitorNotifier(NativeBridgeService& bridge)
    : StateNotifier(SystemMonitorState{}), bridge_(bridge) {
  _init();
}

SystemMonitorNotifier::~SystemMonitorNotifier() = default;

Future<void> SystemMonitorNotifier::_init() {
  const LivenessToken alive = aliveToken();
  co_await fetchMetrics();
  // Leaving the screen before the first answer must not leave a timer behind.
  if (!alive.alive()) co_return;
  _startTimer();
}

Future<void> SystemMonitorNotifier::fetchMetrics() {
  // A tick that fires while an earlier poll still waits is dropped, not queued.
  if (_isFetching || !mounted()) co_return;
  const LivenessToken alive = aliveToken();
  _isFetching = true;
  engine::EncodableMap reply;
  std::exception_ptr failure;
  try {
    // The failure is held rather than rethrown, so the code always reaches the liveness check and
    // clears `_isFetching` whenever the notifier still lives.
    reply = co_await bridge_.getSystemMetrics();
  } catch (...) {
    failure = std::current_exception();
  }
  // A disposed controller may be gone already: touch nothing.
  if (!alive.alive()) co_return;
  _isFetching = false;
  // `_isFetching` is already cleared here, so the next tick can poll even after a failed or empty
  // reply.
  if (failure || reply.empty()) co_return;
  try {
    SystemMetrics metrics = SystemMetrics::fromMap(reply);
    const SystemMonitorState& now = state();
    SystemMonitorState::Patch patch{
        .cpuHistory = shifted(now.cpuHistory, metrics.cpu.usagePercent),
        .ramHistory = shifted(now.ramHistory, metrics.memory.usagePercent),
        .downloadSpeedHistory = shifted(now.downloadSpeedHistory, static_cast<double>(metrics.network.downloadSpeedBps)),
        .uploadSpeedHistory = shifted(now.uploadSpeedHistory, static_cast<double>(metrics.network.uploadSpeedBps)),
    };
    // `metrics` is moved only after the patch has read its values into the histories.
    patch.current = std::move(metrics);
    setState(now.copyWith(std::move(patch)));
  } catch (const std::exception&) {
    // An answer that cannot be read is no sample: the last good one stays.
  }
}

void SystemMonitorNotifier::togglePause() {
  // The flag is flipped before `_startTimer` runs, because that method returns early while
  // `isPaused` is set.
  const bool paused = !state().isPaused;
  setState(state().copyWith({.isPaused = paused}));
  if (paused) {
    _timer.cancel();
  } else {
    _startTimer();
    fetchMetrics();
  }
}

void SystemMonitorNotifier::setRefreshInterval(std::chrono::milliseconds interval) {
  setState(state().copyWith({.refreshInterval = interval}));
  // `_startTimer` cancels the old timer first, so the new period counts from now.
  if (!state().isPaused) _startTimer();
}

void SystemMonitorNotifier::_startTimer() {
  _timer.cancel();
  // Cancelling comes before this guard, so no timer survives a call made while paused or
  // unmounted.
  if (state().isPaused || !mounted()) return;
  _timer = scheduler().periodic(state().refreshInterval, [this] { fetchMetrics(); });
}

void SystemMonitorNotifier::dispose() {
  // The timer captures `this`, so it is cancelled before the base disposal.
  _timer.cancel();
  StateNotifier::dispose();
}

const Provider<SystemMonitorNotifier> systemMonitorProvider{
    "systemMonitorProvider",
    [](ProviderScope&) { return std::make_shared<SystemMonitorNotifier>(NativeBridgeService::instance()); },
    /*autoDispose=*/true};

}  // namespace volmera
