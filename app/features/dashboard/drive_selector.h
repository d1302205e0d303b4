// The dashboard's drive column: a "Drives" heading with a refresh button over one card per
// drive, the chosen one highlighted; a tap on a card chooses its drive. The column narrows in a
// narrow screen to make room for the rest.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QFrame>

#include "app/features/drives/drives_provider.h"

namespace volmera {

class DriveCardColumn;

class DriveSelector : public QFrame {
  Q_OBJECT
 public:
  DriveSelector(std::function<void(const DriveInfo&)> onSelect, std::function<void()> onRefresh,
                QWidget* parent = nullptr);
  ~DriveSelector() override;

  void showDrives(const DriveList& drives, const std::optional<DriveInfo>& selected);
  int cardCount() const;
  // Narrows the column below a screen this wide.
  void fitScreenWidth(int screenWidth);

 private:
  std::unique_ptr<DriveCardColumn> cards_;
};

}  // namespace volmera
