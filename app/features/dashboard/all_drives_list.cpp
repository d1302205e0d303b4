/*
 * Shows the All Drives heading over a column of list-row drive cards, which a DriveCardColumn
 * fills and updates. The whole widget hides when fewer than two drives are given, and selecting a
 * row calls onSelect.
 */
#include "app/features/dashboard/all_drives_list.h"

#include <QVBoxLayout>

#include "app/features/dashboard/drive_card.h"
#include "app/widgets/section_header.h"

namespace volmera {

AllDrivesList::AllDrivesList(std::function<void(const DriveInfo&)> onSelect, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(new SectionHeader({.title = QStringLiteral("All Drives")}));
  auto* rowColumn = new QVBoxLayout;
  rowColumn->setSpacing(8);
  column->addLayout(rowColumn);
  rows_ = std::make_unique<DriveCardColumn>(DriveCard::Variant::listRow, rowColumn, std::move(onSelect));
}

AllDrivesList::~AllDrivesList() = default;

void AllDrivesList::showDrives(const DriveList& drives, const std::optional<DriveInfo>& selected) {
  // With zero or one drive the widget hides, but the rows are still updated.
  setVisible(drives.size() >= 2);
  rows_->showDrives(drives, selected);
}

QStringList AllDrivesList::statusTexts() const {
  QStringList texts;
  for (const DriveCard* row : rows_->cards()) texts << row->statusText();
  return texts;
}

}  // namespace volmera
