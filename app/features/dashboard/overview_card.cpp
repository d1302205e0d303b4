/*
 * Shows one drive's usage: a ring with the used percent in its centre, the drive's letter and name
 * beside an Auto Clean button, its file system, and used, free and total rows, each with a
 * coloured dot. The constructor builds the widgets once and keeps pointers to the ones that
 * showDrive rewrites. showDrive takes a usage fraction and colour from the dashboard rules and
 * paints the ring, the percent and the first dot in that colour. resizeEvent turns the main box
 * between side by side and stacked, so the card reflows without being rebuilt.
 */
#include "app/features/dashboard/overview_card.h"

#include <algorithm>

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/theme_follower.h"
#include "app/features/dashboard/dashboard_header.h"
#include "app/features/dashboard/dashboard_rules.h"
#include "app/features/dashboard/donut_chart.h"
#include "app/widgets/buttons.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"

namespace volmera {

namespace {

// Below this width the card puts its details under the ring.
constexpr int kOverviewRowWidth = 500;

}  // namespace

using dashboard_parts::DonutChart;

OverviewCard::OverviewCard(std::function<void()> onAutoClean, QWidget* parent)
    : Card(QStringLiteral("overviewCard"), parent) {
  auto* row = new QBoxLayout(QBoxLayout::LeftToRight, this);
  row_ = row;
  row->setContentsMargins(24, 20, 24, 20);
  row->setSpacing(28);
  auto* ringHost = new QWidget;
  // The chart is only parented to this 170 square and not added to `centre`, so the layout places
  // just the two labels, centred over it.
  ringHost->setFixedSize(170, 170);
  ring_ = new DonutChart;
  ring_->setParent(ringHost);
  auto* centre = new QVBoxLayout(ringHost);
  centre->setAlignment(Qt::AlignCenter);
  centre->setSpacing(0);
  percent_ = themedLabel({}, 30, QFont::Bold, &AppPalette::accent);
  percent_->setAlignment(Qt::AlignCenter);
  auto* used = themedLabel(QStringLiteral("used"), 12, QFont::Normal, &AppPalette::textMuted);
  used->setAlignment(Qt::AlignCenter);
  centre->addWidget(percent_);
  centre->addWidget(used);
  row->addWidget(ringHost, 0, Qt::AlignHCenter);
  auto* details = new QVBoxLayout;
  details->setSpacing(10);
  auto* titleRow = new QHBoxLayout;
  title_ = new ElidedLabel;
  title_->setFont(uiFont(18, QFont::Bold));
  titleRow->addWidget(title_, 1);
  auto* autoClean = actionButton(AppIcons::sparkle, QStringLiteral("Auto Clean"), true, 5);
  QObject::connect(autoClean, &QPushButton::clicked, autoClean, [onAutoClean] { onAutoClean(); });
  titleRow->addWidget(autoClean);
  details->addLayout(titleRow);
  fileSystem_ = themedLabel({}, 12, QFont::Normal, &AppPalette::textMuted);
  details->addWidget(fileSystem_);
  details->addSpacing(6);
  // Each pass adds one row, so dots_ and values_ fill in Used, Free, Total order, the same order
  // as the three-entry arrays that showDrive indexes 0 to 2.
  for (const char* caption : {"Used", "Free", "Total"}) {
    auto* statRow = new QHBoxLayout;
    statRow->setSpacing(10);
    auto* dot = new QFrame;
    dot->setFixedSize(10, 10);
    statRow->addWidget(dot);
    statRow->addWidget(themedLabel(QString::fromLatin1(caption), 13, QFont::Normal, &AppPalette::textSecondary));
    statRow->addStretch();
    auto* value = themedLabel({}, 14, QFont::Bold, &AppPalette::textPrimary);
    statRow->addWidget(value);
    details->addLayout(statRow);
    dots_.push_back(dot);
    values_.push_back(value);
  }
  details->addStretch();
  row->addLayout(details, 1);
}

void OverviewCard::showDrive(const DriveInfo& drive) {
  const AppPalette palette = paletteFor(this);
  const double fraction = dashboard::usageFraction(drive);
  const QColor color = dashboard::usageColor(fraction, palette);
  // Only the ring gets the fraction clamped to 0–1; the percent text is made from the unclamped
  // value.
  ring_->set(std::clamp(fraction, 0.0, 1.0), color);
  percent_->setText(dashboard::percentText(fraction));
  setTextColor(percent_, color);
  // Kept so color() returns the colour chosen by the last showDrive.
  color_ = color;
  const QString title = drive.driveLetter + ": \u2014 " + dashboard::driveName(drive);
  title_->setText(title);
  ring_->setAccessibleName("Used space of " + title);
  fileSystem_->setText(drive.fileSystem);
  // The file system line hides when the drive reports none, so an empty row takes no space.
  fileSystem_->setVisible(!drive.fileSystem.isEmpty());
  const QColor colors[] = {color, themeSecondaryColor(palette.isDark), withOpacity(palette.textMuted, 0.6)};
  const QString values[] = {toReadableFileSize(drive.usedBytes), toReadableFileSize(drive.freeBytes),
                            toReadableFileSize(drive.totalBytes)};
  for (size_t i = 0; i < 3; ++i) {
    setStyleIfChanged(dots_[i], QString("background: %1; border-radius: 5px;").arg(cssColor(colors[i])));
    values_[i]->setText(values[i]);
    // Used and Free show their values in their dot's colour, while Total's value uses the
    // secondary text colour.
    setTextColor(values_[i], i == 2 ? palette.textSecondary : colors[i]);
  }
}

QString OverviewCard::percent() const { return percent_->text(); }

void OverviewCard::resizeEvent(QResizeEvent* event) {
  Card::resizeEvent(event);
  // Example: at 480 wide, which is under 500, the details go under the ring; at 500 or wider they
  // sit beside it.
  row_->setDirection(event->size().width() < kOverviewRowWidth ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

}  // namespace volmera
