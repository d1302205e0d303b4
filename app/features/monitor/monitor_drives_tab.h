// The monitor's storage tab: one card per drive with its facts, usage, status tags and an
// "Analyze" button; a spinner while the list loads, its error when it fails. The list changes
// seldom (a refresh, a cleanup), so its cards are made afresh each time.
#pragma once

#include <functional>

#include <QWidget>

#include "app/core/state/async_value.h"
#include "app/features/drives/drives_provider.h"

class QVBoxLayout;

namespace volmera {

struct AppPalette;

class MonitorDrivesTab : public QWidget {
  Q_OBJECT
 public:
  explicit MonitorDrivesTab(std::function<void()> analyze, QWidget* parent = nullptr);

  void showDrives(const AsyncValue<DriveList>& drives, const AppPalette& palette);

 private:
  std::function<void()> analyze_;
  QVBoxLayout* driveList_;
};

}  // namespace volmera
