// The dashboard's list of every drive, shown only with two drives or more: an "All Drives"
// heading over one row per drive in list order, the chosen one highlighted; a tap on a row
// chooses its drive.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QStringList>
#include <QWidget>

#include "app/features/drives/drives_provider.h"

namespace volmera {

class DriveCardColumn;

class AllDrivesList : public QWidget {
  Q_OBJECT
 public:
  explicit AllDrivesList(std::function<void(const DriveInfo&)> onSelect, QWidget* parent = nullptr);

  ~AllDrivesList() override;

  void showDrives(const DriveList& drives, const std::optional<DriveInfo>& selected);
  // Each row's percent, or why it has none.
  QStringList statusTexts() const;

 private:
  std::unique_ptr<DriveCardColumn> rows_;
};

}  // namespace volmera
