// One drive as a card that a tap selects: its type icon, its names and a usage bar coloured by
// the usage level. The selector column's card stacks the letter and name over the bar with the
// free and total space under it; the all-drives list's row puts the label and bar beside the
// percent used and used / total, or why there is no percent.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QString>

#include "app/features/drives/drives_provider.h"
#include "app/widgets/card.h"

class QLabel;
class QVBoxLayout;

namespace volmera {

class ElidedLabel;
class FillBar;
class IconGlyph;

class DriveCard : public Card {
  Q_OBJECT
 public:
  enum class Variant { selector, listRow };

  explicit DriveCard(Variant variant, QWidget* parent = nullptr);

  void showDrive(const DriveInfo& drive, bool selected);
  // The row's percent, "Not ready" or "No media".
  QString statusText() const;

 private:
  void buildSelectorCard();
  void buildListRow();
  void showStatus(const DriveInfo& drive, double fraction, const QColor& color);

  Variant variant_;
  IconGlyph* icon_;
  ElidedLabel* name_;
  FillBar* bar_;
  QLabel* letter_ = nullptr;  // selector: the letter over the name
  QWidget* usage_ = nullptr;  // selector: the bar with its figures, hidden without usage
  QLabel* free_ = nullptr;    // selector: "… free" under the bar, the total at its right
  QLabel* total_ = nullptr;
  QLabel* status_ = nullptr;   // row: the percent or why there is none
  QLabel* figures_ = nullptr;  // row: used / total
};

// One card per drive at the top of a column, the chosen one highlighted, a tap choosing its
// drive. The cards are made anew only when the number of drives changes.
class DriveCardColumn {
 public:
  DriveCardColumn(DriveCard::Variant variant, QVBoxLayout* column, std::function<void(const DriveInfo&)> onSelect);

  void showDrives(const DriveList& drives, const std::optional<DriveInfo>& selected);
  const std::vector<DriveCard*>& cards() const { return cards_; }

 private:
  DriveCard::Variant variant_;
  QVBoxLayout* column_;
  std::function<void(const DriveInfo&)> onSelect_;
  std::vector<DriveCard*> cards_;
};

}  // namespace volmera
