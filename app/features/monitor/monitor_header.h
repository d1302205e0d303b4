// The monitor's header: its titles with the LIVE/PAUSED badge, and the uptime, the polling
// interval menu, pause or resume, and refresh. The controls go under the titles when there is
// no room beside them.
#pragma once

#include <chrono>
#include <functional>

#include <QWidget>

#include "app/features/monitor/system_monitor_provider.h"

class QToolButton;

namespace volmera {

class IconButton;
class StatChip;

namespace monitor_parts {
class LivePulseBadge;
}

class MonitorHeader : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void(std::chrono::seconds)> setInterval;
    std::function<void()> togglePause;
    std::function<void()> refresh;
  };
  explicit MonitorHeader(Actions actions, QWidget* parent = nullptr);

  void showState(const SystemMonitorState& state);

  QToolButton* intervalMenu() const { return intervalMenu_; }
  IconButton* pauseButton() const { return pauseButton_; }
  IconButton* resumeButton() const { return resumeButton_; }
  IconButton* refreshButton() const { return refreshButton_; }

 private:
  Actions actions_;
  monitor_parts::LivePulseBadge* badge_;
  StatChip* uptime_;
  QToolButton* intervalMenu_;
  IconButton* pauseButton_;
  IconButton* resumeButton_;
  IconButton* refreshButton_;
};

}  // namespace volmera
