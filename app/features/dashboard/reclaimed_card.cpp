/*
 * Fills the dashboard's reclaimed-space card: a header with a View Full Activity link, three
 * figure cells in a wrapping grid, and a bar stacked by category. The constructor builds the cells
 * and keeps their value labels in the order total, this month, last month, plus the badge beside
 * this month. showStats writes the formatted sizes, the growth badge and the bar segments into
 * them. texts and segments read back only what is shown.
 */
#include "app/features/dashboard/reclaimed_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/theme/theme_follower.h"
#include "app/features/activity/activity_rules.h"
#include "app/features/dashboard/dashboard_rules.h"
#include "app/widgets/buttons.h"
#include "app/widgets/stacked_bar.h"
#include "app/widgets/themed_label.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {

ReclaimedCard::ReclaimedCard(std::function<void()> onViewActivity, QWidget* parent)
    : Card(QStringLiteral("reclaimedCard"), parent) {
  QVBoxLayout* column = this->column();
  column->setContentsMargins(22, 18, 22, 18);
  column->setSpacing(16);
  auto* view = new LinkButton(QStringLiteral("View Full Activity"));
  QObject::connect(view, &QPushButton::clicked, view, [onViewActivity] { onViewActivity(); });
  setHeader({.title = QStringLiteral("Space Reclaimed Summary"),
             .icon = AppIcons::insights,
             .iconColor = &AppPalette::accent,
             .subtitle = QStringLiteral("Lifetime savings and monthly cleanup activity"),
             .trailing = view});
  // Three columns, wrapping onto further rows in a narrow window.
  auto* figureCells = new QWidget;
  WrapLayout* figures = WrapLayout::cells(150, 3, figureCells);
  figures->setSpacing(12);
  for (const char* caption : {"Total Reclaimed", "This Month", "Last Month"}) {
    auto* cellWidget = new QWidget;
    auto* cell = new QVBoxLayout(cellWidget);
    cell->setContentsMargins(0, 0, 0, 0);
    cell->setSpacing(4);
    cell->addWidget(themedLabel(QString::fromLatin1(caption), 12, QFont::Medium, &AppPalette::textMuted));
    auto* valueRow = new QHBoxLayout;
    valueRow->setSpacing(8);
    auto* value = themedLabel({}, 22, QFont::Bold, &AppPalette::textPrimary);
    valueRow->addWidget(value);
    // values_ holds exactly one label only during the second pass, so the badge lands beside This
    // Month's value and nowhere else.
    if (values_.size() == 1) {
      badge_ = themedLabel({}, 12, QFont::Bold, &AppPalette::success);
      valueRow->addWidget(badge_);
    }
    valueRow->addStretch();
    cell->addLayout(valueRow);
    figures->addWidget(cellWidget);
    values_.push_back(value);
  }
  column->addWidget(figureCells);
  bar_ = new StackedBar(10);
  bar_->setAccessibleName(QStringLiteral("Space reclaimed by category"));
  column->addWidget(bar_);
}

void ReclaimedCard::showStats(const ActivityStats& stats) {
  values_[0]->setText(toReadableFileSize(stats.totalBytesReclaimed));
  values_[1]->setText(toReadableFileSize(stats.bytesThisMonth));
  values_[2]->setText(toReadableFileSize(stats.bytesLastMonth));
  // When growthBadge gives nothing for this growth percent, the label is hidden and keeps its old
  // text.
  const std::optional<dashboard::GrowthBadge> badge = dashboard::growthBadge(stats.growthPercent);
  badge_->setVisible(badge.has_value());
  if (badge) {
    badge_->setText(badge->text);
    const AppPalette palette = paletteFor(this);
    // Growth uses the success colour; otherwise the warning colour is used.
    setTextColor(badge_, badge->growing ? palette.success : palette.warning);
  }
  std::vector<StackedBar::Segment> segments;
  const std::vector<int> weights = dashboard::reclaimedBarWeights(stats.categories);
  // Each weight takes its label from the category at the same index, and its colour from its
  // position in the bar.
  for (size_t i = 0; i < weights.size(); ++i) {
    segments.push_back({weights[i], dashboard::reclaimedBarColor(i), activity::shareLabel(stats.categories[i])});
  }
  bar_->setSegments(std::move(segments));
  // An empty category list hides the bar, so segments() then reports 0.
  bar_->setVisible(!stats.categories.empty());
}

QStringList ReclaimedCard::texts() const {
  QStringList texts;
  for (QLabel* value : values_) texts << value->text();
  // isVisibleTo(this) checks whether the badge is shown within the card, whether or not the card
  // itself is on screen.
  if (badge_->isVisibleTo(this)) texts << badge_->text();
  return texts;
}

int ReclaimedCard::segments() const {
  return bar_->isVisibleTo(this) ? static_cast<int>(bar_->segments().size()) : 0;
}

}  // namespace volmera
