/*
 * Shows one drive in one of two layouts built from shared parts: a selector card with letter,
 * name, usage bar and free/total figures, or a list row with label, bar and a right-aligned
 * percent or status. The constructor makes the shared icon, name and bar, and the builder for the
 * chosen variant lays them out and makes only that variant's own labels. showDrive fills whichever
 * layout was built. DriveCardColumn keeps one card per drive in a column, recreating the cards
 * only when the drive count changes and otherwise refilling them in place.
 */
#include "app/features/dashboard/drive_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/theme/app_palette.h"
#include "app/core/theme/theme_follower.h"
#include "app/features/dashboard/dashboard_rules.h"
#include "app/widgets/fill_bar.h"
#include "app/widgets/focus_keeper.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/themed_label.h"

namespace volmera {

namespace {

// The selector tells every drive type apart; the list has icons for fixed and removable drives
// and a shared folder for the rest.
const AppIcon& driveIcon(DriveType type, DriveCard::Variant variant) {
  // A CD-ROM drive gets a disc in the selector but the shared folder in the list; any type not
  // listed falls back to the unknown-device icon or the shared folder.
  switch (type) {
    case DriveType::fixed:
      return AppIcons::storage;
    case DriveType::removable:
      return AppIcons::usb;
    case DriveType::network:
      return AppIcons::folderShared;
    case DriveType::cdRom:
      if (variant == DriveCard::Variant::selector) return AppIcons::disc;
      break;
    default:
      break;
  }
  return variant == DriveCard::Variant::selector ? AppIcons::deviceUnknown : AppIcons::folderShared;
}

// Usage is drawn only for a ready drive with a size, which are the drives for which usageFraction
// gives a real share.
bool showsUsage(const DriveInfo& drive) { return drive.isReady && drive.totalBytes > 0; }

}  // namespace

// The variant picks the object name ("driveCard" or "driveRow") and the icon size, 24 in the
// selector and 22 in the list.
DriveCard::DriveCard(Variant variant, QWidget* parent)
    : Card(variant == Variant::selector ? QStringLiteral("driveCard") : QStringLiteral("driveRow"), parent),
      variant_(variant),
      icon_(new IconGlyph(AppIcons::storage, variant == Variant::selector ? 24 : 22, &AppPalette::textSecondary)),
      name_(new ElidedLabel),
      bar_(new FillBar(6)) {
  if (variant == Variant::selector) {
    buildSelectorCard();
  } else {
    buildListRow();
  }
}

void DriveCard::buildSelectorCard() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  top->addWidget(icon_);
  auto* names = new QVBoxLayout;
  names->setSpacing(0);
  letter_ = themedLabel({}, 15, QFont::Bold, &AppPalette::textPrimary);
  names->addWidget(letter_);
  name_->setColor(&AppPalette::textSecondary);
  names->addWidget(name_);
  top->addLayout(names, 1);
  column->addLayout(top);
  usage_ = new QWidget;
  auto* usageColumn = new QVBoxLayout(usage_);
  usageColumn->setContentsMargins(0, 0, 0, 0);
  usageColumn->setSpacing(4);
  usageColumn->addWidget(bar_);
  auto* figures = new QHBoxLayout;
  free_ = themedLabel({}, 11, QFont::Normal, &AppPalette::textMuted);
  total_ = themedLabel({}, 11, QFont::Normal, &AppPalette::textMuted);
  figures->addWidget(free_);
  figures->addStretch();
  figures->addWidget(total_);
  usageColumn->addLayout(figures);
  column->addWidget(usage_);
}

void DriveCard::buildListRow() {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(12);
  row->addWidget(icon_);
  auto* middle = new QVBoxLayout;
  middle->setSpacing(6);
  middle->addWidget(name_);
  middle->addWidget(bar_);
  row->addLayout(middle, 1);
  auto* right = new QVBoxLayout;
  right->setSpacing(0);
  status_ = themedLabel({}, 14, QFont::Bold, &AppPalette::textPrimary);
  status_->setAlignment(Qt::AlignRight);
  figures_ = themedLabel({}, 11, QFont::Normal, &AppPalette::textMuted);
  figures_->setAlignment(Qt::AlignRight);
  right->addWidget(status_);
  right->addWidget(figures_);
  row->addLayout(right);
}

void DriveCard::showDrive(const DriveInfo& drive, bool selected) {
  const double fraction = dashboard::usageFraction(drive);
  const QColor color = dashboard::usageColor(fraction, paletteFor(this));
  // Emphasis is set on every call, so a card that loses the selection also loses its highlight.
  setEmphasis(selected ? CardEmphasis::selected : CardEmphasis::none);
  icon_->setIcon(driveIcon(drive.driveType, variant_));
  bar_->set(fraction, color);
  bar_->setAccessibleName("Used space of " + drive.displayLabel());
  if (variant_ == Variant::listRow) {
    name_->setText(drive.displayLabel());
    bar_->setVisible(showsUsage(drive));
    showStatus(drive, fraction, color);
    return;
  }
  // Only the selector card tints its icon to mark the selection.
  icon_->setColor(selected ? &AppPalette::accent : &AppPalette::textSecondary);
  letter_->setText(drive.driveLetter + ":");
  name_->setText(dashboard::driveName(drive));
  // Hiding the whole usage block removes the bar and the free/total figures together for drives
  // that have no figures.
  usage_->setVisible(showsUsage(drive));
  free_->setText(toReadableFileSize(drive.freeBytes) + " free");
  total_->setText(toReadableFileSize(drive.totalBytes));
}

void DriveCard::showStatus(const DriveInfo& drive, double fraction, const QColor& color) {
  const QColor muted = paletteFor(this).textMuted;
  // The figures are hidden first and shown again only in the readable branch, so a drive that
  // turns unready doesn't keep stale figures.
  figures_->setVisible(false);
  if (!drive.isReady) {
    status_->setText(QStringLiteral("Not ready"));
    setTextColor(status_, muted);
  } else if (drive.totalBytes < 1) {
    status_->setText(QStringLiteral("No media"));
    setTextColor(status_, muted);
  } else {
    status_->setText(dashboard::percentText(fraction));
    setTextColor(status_, color);
    figures_->setText(toReadableFileSize(drive.usedBytes) + " / " + toReadableFileSize(drive.totalBytes));
    figures_->setVisible(true);
  }
}

// status_ is built only by the list row; when it was never built, this returns an empty string.
QString DriveCard::statusText() const { return status_ ? status_->text() : QString(); }

DriveCardColumn::DriveCardColumn(DriveCard::Variant variant, QVBoxLayout* column,
                                 std::function<void(const DriveInfo&)> onSelect)
    : variant_(variant), column_(column), onSelect_(std::move(onSelect)) {}

void DriveCardColumn::showDrives(const DriveList& drives, const std::optional<DriveInfo>& selected) {
  // Only the counts are compared, so a list of the same size reuses the cards even if its drives
  // differ; the loop below refills them all anyway.
  const bool rebuilt = cards_.size() != drives.size();
  if (rebuilt) {
    for (DriveCard* card : cards_) {
      // The cards are hidden right away because deleteLater removes them only once control returns
      // to the event loop.
      card->hide();
      card->deleteLater();
    }
    cards_.clear();
    for (size_t i = 0; i < drives.size(); ++i) {
      cards_.push_back(new DriveCard(variant_));
      // Inserting at index i puts the cards at the top of the column, ahead of anything else the
      // layout already holds.
      column_->insertWidget(static_cast<int>(i), cards_.back());
    }
  }
  for (size_t i = 0; i < drives.size(); ++i) {
    // The click handler is replaced on every call, and each one captures its own copy of the
    // drive, so a click sends the newest figures.
    const DriveInfo drive = drives[i];
    cards_[i]->showDrive(drive, selected && *selected == drive);
    cards_[i]->setOnClick([this, drive] { onSelect_(drive); });
  }
  // Where the column is drawn in the Tab order, not after everything the screen made first (once
  // the cards take the focus, which comes with their click).
  if (rebuilt) followInTabOrder(column_->parentWidget(), {cards_.begin(), cards_.end()});
}

}  // namespace volmera
