/*
 * Shows one card per drive and throws every card away and rebuilds them on each `showDrives`. Each
 * card is built with the palette of that call, so its colours change only at the next
 * `showDrives`. `showDrives` picks one of four contents: the error text, a spinner, an empty note,
 * or the cards. `StatusTag` is a small themed frame used for the row of tags under each card's
 * bar. Every card's "Analyze" button calls the one `analyze_` callback, which takes no drive.
 */
#include "app/features/monitor/monitor_drives_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/theme/theme_follower.h"
#include "app/features/monitor/monitor_parts.h"
#include "app/features/monitor/monitor_rules.h"
#include "app/widgets/fill_bar.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/spinner.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"

namespace volmera {

using namespace monitor_parts;

namespace {

// A small framed tag with an icon and a text in one colour.
class StatusTag : public QFrame {
 public:
  // `color_` is a pointer to a palette member. The theme hook below reads it from each new
  // palette: background at 10% opacity, border at 35%, text at full strength.
  StatusTag(const AppIcon& icon, PaletteColor color) : color_(color) {
    setObjectName("statusTag");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    // The glyph gets the same palette member, so it follows the theme by itself.
    row->addWidget(new IconGlyph(icon, 13, color));
    text_ = plainLabel(11, 600);
    row->addWidget(text_);
    followTheme(this, [this](const AppPalette& palette) {
      setStyleIfChanged(this, QString("QFrame#statusTag { background: %1; border: 1px solid %2; border-radius: 6px; }")
                                  .arg(cssColor(withOpacity(palette.*color_, 0.1)),
                                       cssColor(withOpacity(palette.*color_, 0.35))));
      setTextColor(text_, palette.*color_);
    });
  }
  void setText(const QString& text) { text_->setText(text); }

 private:
  PaletteColor color_;
  QLabel* text_;
};

// One drive of the storage tab: title, facts, usage, "Analyze", bar and tags.
QFrame* driveCard(const DriveInfo& drive, const AppPalette& palette, std::function<void()> analyze) {
  // `usage` is used twice: times 100 for the "% Used" text, and directly as the bar's fill. For
  // example, 0.734 gives "73.4% Used".
  const double usage = driveUsage(drive);
  // A critical drive turns the card border (warning at 50% opacity), the usage text and the bar to
  // the warning colour.
  const bool critical = isDriveCritical(drive);
  auto* frame = new QFrame;
  frame->setObjectName("driveCard");
  frame->setStyleSheet(cardSheet("driveCard", palette, critical ? withOpacity(palette.warning, 0.5) : palette.border));
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(18, 14, 18, 14);
  column->setSpacing(10);

  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  // The letter is uppercased before comparing, so "c" and "C" both get the laptop icon; every
  // other letter gets the storage icon.
  top->addWidget(new IconGlyph(drive.driveLetter.toUpper() == QStringLiteral("C") ? AppIcons::laptop : AppIcons::storage,
                               26, &AppPalette::accent));
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(8);
  QLabel* title = plainLabel(15, 600);
  title->setObjectName("driveTitle");
  title->setText(driveTitle(drive));
  setTextColor(title, palette.textPrimary);
  titleLine->addWidget(title);
  // The "SYSTEM" pill is added only for the system drive.
  if (drive.isSystemDrive()) {
    QLabel* system = plainLabel(10, 700);
    system->setText("SYSTEM");
    tintedPill(system, palette.accent);
    titleLine->addWidget(system);
  }
  titleLine->addStretch(1);
  names->addLayout(titleLine);
  QLabel* facts = plainLabel(12, 400);
  facts->setText("File System: " + drive.fileSystem + " • Type: " + drive.typeLabel());
  setTextColor(facts, palette.textSecondary);
  names->addWidget(facts);
  top->addLayout(names, 1);

  auto* figures = new QVBoxLayout;
  figures->setSpacing(2);
  QLabel* used = plainLabel(15, 700);
  used->setObjectName("driveUsage");
  used->setText(fixed1(usage * 100) + "% Used");
  setTextColor(used, critical ? palette.warning : palette.textPrimary);
  used->setAlignment(Qt::AlignRight);
  QLabel* free = plainLabel(12, 400);
  free->setText(toReadableFileSize(drive.freeBytes) + " free of " + toReadableFileSize(drive.totalBytes));
  setTextColor(free, palette.textSecondary);
  free->setAlignment(Qt::AlignRight);
  figures->addWidget(used);
  figures->addWidget(free);
  top->addLayout(figures);

  // The button's icon is drawn once in the accent colour of `palette`.
  auto* analyzeButton = new QPushButton(glyphIcon(AppIcons::search, palette.accent, 16), "Analyze");
  analyzeButton->setCursor(Qt::PointingHandCursor);
  analyzeButton->setFocusPolicy(Qt::TabFocus);
  styleOutlinedButton(analyzeButton, palette.accent, palette.border, 6, 12);
  // The frame is the context object, so the connection ends when the card is deleted by the next
  // `showDrives`. Each card holds its own copy of `analyze_`.
  QObject::connect(analyzeButton, &QPushButton::clicked, frame, std::move(analyze));
  top->addWidget(analyzeButton);
  column->addLayout(top);

  auto* bar = new FillBar(8);
  bar->set(usage, critical ? palette.warning : palette.accent);
  bar->setAccessibleName("Used space of " + drive.displayLabel());
  column->addWidget(bar);

  auto* tags = new QHBoxLayout;
  tags->setSpacing(8);
  auto* healthy = new StatusTag(AppIcons::checkCircle, &AppPalette::success);
  healthy->setText("Status: Healthy");
  auto* usedTag = new StatusTag(AppIcons::pieChart, &AppPalette::accent);
  usedTag->setText("Used: " + toReadableFileSize(drive.usedBytes));
  auto* freeTag = new StatusTag(AppIcons::storage, &AppPalette::textSecondary);
  freeTag->setText("Free: " + toReadableFileSize(drive.freeBytes));
  // Healthy, used and free tags, left to right, then a stretch.
  for (StatusTag* tag : {healthy, usedTag, freeTag}) tags->addWidget(tag);
  tags->addStretch(1);
  column->addLayout(tags);
  return frame;
}

}  // namespace

// `analyze` is kept and copied into every card built later.
MonitorDrivesTab::MonitorDrivesTab(std::function<void()> analyze, QWidget* parent)
    : QWidget(parent), analyze_(std::move(analyze)) {
  driveList_ = new QVBoxLayout(this);
  driveList_->setContentsMargins(0, 16, 4, 16);
  driveList_->setSpacing(12);
}

void MonitorDrivesTab::showDrives(const AsyncValue<DriveList>& drives, const AppPalette& palette) {
  // `takeAt(0)` empties the layout, including the stretch added last time. For that stretch item,
  // `widget()` is null and deleting null does nothing.
  while (QLayoutItem* item = driveList_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // When a value exists, it is shown even if an error is also set; the error text appears only
  // when there is no list at all.
  const DriveList* list = drives.valueOrNull();
  if (drives.hasError() && !list) {
    QLabel* error = plainLabel(13, 500);
    error->setText("Error loading drives: " + QString::fromStdString(drives.errorMessage()));
    error->setWordWrap(true);
    setTextColor(error, palette.danger);
    driveList_->addWidget(error, 0, Qt::AlignCenter);
  } else if (!list) {
    // No list and no error means the list is still loading.
    driveList_->addWidget(new Spinner(32, &AppPalette::accent), 0, Qt::AlignCenter);
  } else if (list->empty()) {
    driveList_->addWidget(themedLabel("No storage drives detected", 13, 400, &AppPalette::textSecondary), 0,
                          Qt::AlignCenter);
  } else {
    for (const DriveInfo& drive : *list) driveList_->addWidget(driveCard(drive, palette, analyze_));
  }
  // The stretch is added again because the clearing loop removed it.
  driveList_->addStretch(1);
}

}  // namespace volmera
