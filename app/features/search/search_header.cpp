/*
 * Builds the search screen's header: a title block with a badge and a subtitle, a row of drive
 * chips and a Browse Folder button, all placed by a wrapping flow. `showDrives` rebuilds the chips
 * only when the sequence of drive letters changes, but it recomputes each chip's checked state
 * from the folder on every call. Clicking a chip passes that drive's root path to `onDrive_`.
 */
#include "app/features/search/search_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/core/theme/theme_follower.h"
#include "app/widgets/buttons.h"
#include "app/widgets/chips.h"
#include "app/widgets/focus_keeper.h"
#include "app/widgets/header_titles.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/screen_band.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {

SearchHeader::SearchHeader(std::function<void(const QString& root)> onDrive, std::function<void()> onBrowse,
                           QWidget* parent)
    : QWidget(parent), onDrive_(std::move(onDrive)) {
  // The drive chips and the folder button go under the title when there is no room beside it.
  WrapLayout* flow = WrapLayout::flow(this, 14, 10);
  QLabel* badge = themedLabel(QStringLiteral("Ultra-Fast"), 10, QFont::Bold, &AppPalette::accent);
  followTheme(badge, [badge](const AppPalette& palette) {
    // The badge's style sheet is rebuilt from the palette whenever the theme changes.
    setStyleIfChanged(badge, QString("color: %1; background: %2; border: 1px solid %3; border-radius: 6px; padding: 1px 6px;")
                                 .arg(cssColor(palette.accent), cssColor(palette.accentSubtle),
                                      cssColor(palette.accentBorder)));
  });
  QLabel* subtitle = wrappingLabel(QStringLiteral("Multi-threaded high-speed file search across all local drives and directories"),
                                   13, QFont::Normal, &AppPalette::textSecondary);
  flow->addWidget(new HeaderTitles(
      {.mark = accentIconTile(AppIcons::search),
       .markSpacing = 14,
       .title = titleLine(themedLabel(QStringLiteral("Instant Disk Search"), 20, QFont::Bold, &AppPalette::textPrimary),
                          badge, 10),
       .subtitle = subtitle}));
  auto* drives = new QWidget;
  driveRow_ = new QHBoxLayout(drives);
  driveRow_->setContentsMargins(0, 0, 0, 0);
  driveRow_->setSpacing(6);
  flow->addWidget(drives);
  auto* browse = new SecondaryButton(QStringLiteral("Browse Folder..."), AppIcons::folderOpen);
  browse->setObjectName("browseFolder");
  connect(browse, &QPushButton::clicked, this, [onBrowse] { onBrowse(); });
  flow->addWidget(browse);
}

void SearchHeader::showDrives(const AsyncValue<DriveList>& value, const QString& folder) {
  QStringList letters;
  // With no value available, the letter list stays empty, so any chips already shown are removed.
  if (const DriveList* drives = value.valueOrNull()) {
    for (const DriveInfo& drive : *drives) letters << drive.driveLetter;
  }
  QStringList shownLetters;
  for (const auto& [letter, chip] : driveChips_) shownLetters << letter;
  // The lists are compared in order, so a reordering also triggers a rebuild. An unchanged list
  // keeps its chips and their connections.
  if (letters != shownLetters) {
    for (const auto& [letter, chip] : driveChips_) {
      // The chip is hidden at once because `deleteLater` removes it only later, from the event
      // loop.
      chip->hide();
      chip->deleteLater();
    }
    driveChips_.clear();
    std::vector<QWidget*> chips;
    for (const QString& letter : letters) {
      auto* chip = new ChoiceChip(letter + QStringLiteral(":"));
      // The letter "C" gives the root `C:\`.
      connect(chip, &QPushButton::clicked, this, [this, letter] { onDrive_(letter + QStringLiteral(":\\")); });
      driveRow_->addWidget(chip);
      driveChips_.emplace_back(letter, chip);
      chips.push_back(chip);
    }
    followInTabOrder(driveRow_->parentWidget(), chips);
  }
  // The highlight is refreshed even when the chips were kept, because the folder may have changed.
  showHighlight(folder);
}

void SearchHeader::showHighlight(const QString& folder) {
  const QString upper = folder.toUpper();
  const AppPalette palette = paletteFor(this);
  for (const auto& [letter, chip] : driveChips_) {
    const bool on = upper.startsWith(letter.toUpper() + QStringLiteral(":\\"));
    chip->setChecked(on);
    chip->setIcon(glyphIcon(AppIcons::storage, on ? QColor(Qt::white) : palette.textSecondary, 14));
  }
}

QStringList SearchHeader::chipTexts() const {
  QStringList labels;
  // A checked chip reads, for example, `C:*`; an unchecked one reads `D:`.
  for (const auto& [letter, chip] : driveChips_) labels << chip->text() + (chip->isChecked() ? "*" : "");
  return labels;
}

void SearchHeader::clickChip(const QString& letter) {
  for (const auto& [shown, chip] : driveChips_) {
    // `click()` emits `clicked`, so this runs the same path as a user's click. An unknown letter
    // does nothing.
    if (shown == letter) chip->click();
  }
}

}  // namespace volmera
