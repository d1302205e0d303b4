/*
 * Builds the statistics widgets of the activity timeline from an `ActivityStats`: a section of
 * three figure cards over a month comparison, and a card that breaks reclaimed space down by
 * category. Each widget keeps the last figures it was given. It redraws from them when the palette
 * changes or when a resize crosses a width threshold, so callers only push data through `setStats`
 * or `setMonths`. Texts, fills and colour indexes come from the `activity` helpers; the widgets
 * decide the layout and when to restyle. The read-back methods return the shown text, or an empty
 * string for hidden parts, so tests see what a user would see.
 */
#include "app/features/activity/activity_stats_sections.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/theme/theme_follower.h"
#include "app/features/activity/activity_rules.h"
#include "app/widgets/fill_bar.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {
namespace {

// Gradient ends for the two month bars. They and `kPurple` stay the same in both themes, unlike
// the palette colours.
constexpr QRgb kThisMonthFrom = 0x1F6FEB;
constexpr QRgb kThisMonthTo = 0x58A6FF;
constexpr QRgb kLastMonthFrom = 0x6E40C9;
constexpr QRgb kPurple = 0xA855F7;

// Wraps a fixed RGB value so it can stand where a palette colour is expected, as in the `ColorOf`
// of the third figure card.
QColor fixedColor(QRgb rgb) { return QColor::fromRgb(rgb); }

}  // namespace

// Returns an unparented square that the caller places in a layout. `color` is resolved again on
// each palette change, so a palette colour follows the theme. The fill is that colour at 15%
// opacity, and the corner radius is a quarter of `side`: side 32 gives an 8px radius.
QFrame* tintedIcon(const AppIcon& icon, ColorOf color, int side, int iconSize) {
  auto* square = new QFrame;
  square->setFixedSize(side, side);
  auto* glyph = new QLabel(icon.glyph());
  glyph->setFont(iconFont(iconSize));
  glyph->setAlignment(Qt::AlignCenter);
  auto* layout = new QHBoxLayout(square);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(glyph);
  followTheme(square, [square, glyph, color, side](const AppPalette& palette) {
    const QColor c = color(palette);
    setStyleIfChanged(square, QString("background: %1; border-radius: %2px; border: none;")
                                  .arg(cssColor(withOpacity(c, 0.15)))
                                  .arg(side / 4));
    setTextColor(glyph, c);
  });
  return square;
}

// ---- KpiMetricCard ----

KpiMetricCard::KpiMetricCard(const AppIcon& icon, ColorOf color, QWidget* parent) : Card("kpiCard", parent) {
  QVBoxLayout* column = this->column();
  column->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  header->addWidget(tintedIcon(icon, color, 32, 18));
  title_ = new ElidedLabel;
  title_->setFont(uiFont(13, QFont::DemiBold));
  title_->setColor(&AppPalette::textSecondary);
  header->addWidget(title_, 1);
  // The badge starts hidden and shows only once `setFigures` is given one. On every theme change
  // it is restyled from `growth_`.
  badge_ = new QFrame;
  badge_->setObjectName("changeBadge");
  auto* badgeRow = new QHBoxLayout(badge_);
  badgeRow->setContentsMargins(6, 2, 8, 2);
  badgeRow->setSpacing(4);
  badgeIcon_ = new IconGlyph(AppIcons::trendingUp, 14, &AppPalette::success);
  badgeRow->addWidget(badgeIcon_);
  badgeText_ = themedLabel({}, 11, QFont::Bold, &AppPalette::success);
  badgeRow->addWidget(badgeText_);
  badge_->hide();
  followTheme(badge_, [this](const AppPalette&) { styleBadge(); });
  header->addWidget(badge_);
  column->addLayout(header);
  value_ = themedLabel({}, 26, QFont::Bold, &AppPalette::textPrimary);
  column->addWidget(value_);
  subtitle_ = new ElidedLabel;
  subtitle_->setFont(uiFont(12, QFont::Normal));
  subtitle_->setColor(&AppPalette::textMuted);
  column->addWidget(subtitle_);
}

// Reads the palette in force for the badge, so it works both from the theme follower and after
// `setFigures`. `growth_` picks the success colours for a rise and the warning colours for a fall,
// for the frame, the text and the arrow alike.
void KpiMetricCard::styleBadge() {
  const AppPalette palette = paletteFor(badge_);
  const QColor color = growth_ ? palette.success : palette.warning;
  const QColor fill = growth_ ? palette.successSubtle : palette.warningSubtle;
  setStyleIfChanged(badge_, QString("QFrame#changeBadge { background: %1; border: 1px solid %2; border-radius: 6px; }")
                                .arg(cssColor(fill), cssColor(color)));
  setTextColor(badgeText_, color);
  badgeIcon_->setColor(growth_ ? &AppPalette::success : &AppPalette::warning);
}

void KpiMetricCard::setFigures(const QString& title, const QString& value, const QString& subtitle,
                         std::optional<Badge> badge) {
  title_->setText(title);
  value_->setText(value);
  subtitle_->setText(subtitle);
  // Without a badge only the visibility changes. `growth_`, the arrow and the old text stay as
  // they were, hidden until a later call supplies a new badge.
  badge_->setVisible(badge.has_value());
  if (!badge) return;
  growth_ = badge->growth;
  badgeIcon_->setIcon(growth_ ? AppIcons::trendingUp : AppIcons::trendingDown);
  badgeText_->setText(badge->text);
  // Restyles at once, because the theme follower runs only on palette changes and the growth
  // direction may just have flipped.
  styleBadge();
}

QString KpiMetricCard::title() const { return title_->text(); }
QString KpiMetricCard::value() const { return value_->text(); }
QString KpiMetricCard::subtitle() const { return subtitle_->text(); }
// `isVisibleTo(this)` asks whether the badge is shown within the card, so the answer holds even
// while the card itself is off screen.
QString KpiMetricCard::badgeText() const { return badge_->isVisibleTo(this) ? badgeText_->text() : QString(); }

// ---- MonthComparisonBar ----

MonthComparisonBar::MonthComparisonBar(QWidget* parent) : Card("monthComparison", parent) {
  QVBoxLayout* column = this->column();
  column->setSpacing(12);
  // The comparison stands at the title's right, or under it in a narrow window.
  auto* titleLine = new QWidget;
  // The title line flows. With room, the heading and the comparison text share one line; otherwise
  // the comparison wraps below. The heading expands to take the spare width.
  WrapLayout* title = WrapLayout::flow(titleLine, 12, 6);
  auto* heading = new QWidget;
  auto* headingRow = new QHBoxLayout(heading);
  headingRow->setContentsMargins(0, 0, 0, 0);
  headingRow->setSpacing(8);
  headingRow->addWidget(new IconGlyph(AppIcons::compareArrows, 18, &AppPalette::accent));
  headingRow->addWidget(wrappingLabel(QStringLiteral("Month-over-Month Space Cleanup Comparison"), 14, QFont::Bold,
                                      &AppPalette::textPrimary), 1);
  heading->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  title->addWidget(heading);
  comparison_ = themedLabel({}, 12, QFont::DemiBold, &AppPalette::success);
  // Recolours from the stored `growth_` on theme changes. `setMonths` also sets it and recolours
  // at once.
  followTheme(comparison_, [this](const AppPalette& palette) {
    setTextColor(comparison_, growth_ ? palette.success : palette.warning);
  });
  title->addWidget(comparison_);
  column->addWidget(titleLine);
  // Builds exactly two rows: this month at index 0 and last month at index 1. `setMonths` and
  // `barTexts` index these directly. The fixed widths of the name and size labels make both bars
  // start and end at the same x, so their lengths can be compared.
  for (int i = 0; i < 2; ++i) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    Line line{themedLabel({}, 13, QFont::Medium, &AppPalette::textSecondary), new FillBar(18),
              themedLabel({}, 13, QFont::Bold, &AppPalette::accent)};
    line.name->setFixedWidth(100);
    line.size->setFixedWidth(75);
    line.size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The last-month figure is drawn in `kPurple` in either theme. This follower reapplies that
    // colour on every palette change, replacing the accent colour its themed label was made with.
    if (i == 1) {
      followTheme(line.size, [size = line.size](const AppPalette&) { setTextColor(size, fixedColor(kPurple)); });
    }
    row->addWidget(line.name);
    row->addWidget(line.bar, 1);
    row->addWidget(line.size);
    column->addLayout(row);
    lines_.push_back(line);
  }
}

void MonthComparisonBar::setMonths(int64_t thisMonth, int64_t lastMonth, const QString& thisName, const QString& lastName,
                              std::optional<double> growthPercent) {
  // `comparisonLine` may return nothing. The comparison text is then hidden, and `growth_` keeps
  // its previous value.
  const std::optional<activity::ComparisonLine> line = activity::comparisonLine(thisMonth, lastMonth, growthPercent);
  comparison_->setVisible(line.has_value());
  if (line) {
    growth_ = line->growth;
    comparison_->setText(line->text);
    const AppPalette palette = paletteFor(comparison_);
    setTextColor(comparison_, growth_ ? palette.success : palette.warning);
  }
  lines_[0].name->setText(thisName);
  lines_[0].bar->setAccessibleName("Space reclaimed in " + thisName);
  lines_[0].size->setText(toReadableFileSize(thisMonth));
  // Both fills are computed from the same pair of months, so the two bars share one scale rather
  // than each filling to its own value.
  lines_[0].bar->setFill(activity::monthFill(thisMonth, thisMonth, lastMonth), fixedColor(kThisMonthFrom),
                         fixedColor(kThisMonthTo));
  lines_[1].name->setText(lastName);
  lines_[1].bar->setAccessibleName("Space reclaimed in " + lastName);
  lines_[1].size->setText(toReadableFileSize(lastMonth));
  lines_[1].bar->setFill(activity::monthFill(lastMonth, thisMonth, lastMonth), fixedColor(kLastMonthFrom),
                         fixedColor(kPurple));
}

QString MonthComparisonBar::comparisonText() const {
  return comparison_->isVisibleTo(this) ? comparison_->text() : QString();
}

QStringList MonthComparisonBar::barTexts() const {
  QStringList texts;
  for (const Line& line : lines_) {
    // One entry per row: the name, the readable size and the fill number, joined as
    // "name|size|fill".
    texts << QStringList{line.name->text(), line.size->text(), QString::number(line.bar->fill())}.join('|');
  }
  return texts;
}

// ---- ReclaimedMetricsSection ----

ReclaimedMetricsSection::ReclaimedMetricsSection(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  // Starts as a column, matching `inRow_` false. `arrange` switches the direction and spacing when
  // the width crosses `kMetricsRowWidth`.
  cardsLayout_ = new QBoxLayout(QBoxLayout::TopToBottom);
  cardsLayout_->setSpacing(12);
  // The order is fixed, and `showCards` relies on it: lifetime, this month, last month.
  cards_ = {
      new KpiMetricCard(AppIcons::sparkle, [](const AppPalette& p) { return p.success; }),
      new KpiMetricCard(AppIcons::calendarToday, [](const AppPalette& p) { return p.accent; }),
      new KpiMetricCard(AppIcons::history, [](const AppPalette&) { return fixedColor(kPurple); }),
  };
  for (KpiMetricCard* card : cards_) cardsLayout_->addWidget(card, 1);
  column->addLayout(cardsLayout_);
  comparison_ = new MonthComparisonBar;
  column->addWidget(comparison_);
}

void ReclaimedMetricsSection::setStats(const ActivityStats& stats, const QDate& today) {
  // The stats and the date are kept so `showCards` can redraw when `arrange` changes the layout
  // without new data.
  stats_ = stats;
  today_ = today;
  showCards();
  const activity::MonthNames names = activity::monthNames(today);
  comparison_->setMonths(stats.bytesThisMonth, stats.bytesLastMonth, names.thisMonth, names.lastMonth,
                    stats.growthPercent);
}

void ReclaimedMetricsSection::showCards() {
  const activity::MonthNames names = activity::monthNames(today_);
  std::optional<KpiMetricCard::Badge> badge;
  const std::optional<QString> change = activity::growthBadgeText(stats_.growthPercent);
  // The change badge shows on the this-month card only while the cards stand in a row and
  // `growthBadgeText` yields text. In a column it is dropped.
  if (inRow_ && change) badge = KpiMetricCard::Badge{*change, activity::isGrowth(stats_.growthPercent)};
  cards_[0]->setFigures(QStringLiteral("Total Lifetime Reclaimed"), toReadableFileSize(stats_.totalBytesReclaimed),
                  activity::lifetimeSubtitle(stats_), std::nullopt);
  cards_[1]->setFigures(names.thisMonth + " (This Month)", toReadableFileSize(stats_.bytesThisMonth),
                  activity::monthSubtitle(stats_.cleanupsThisMonth, stats_.scansThisMonth), badge);
  cards_[2]->setFigures(names.lastMonth + " (Last Month)", toReadableFileSize(stats_.bytesLastMonth),
                  activity::monthSubtitle(stats_.cleanupsLastMonth, stats_.scansLastMonth), std::nullopt);
}

// Returns early only when both the stored flag and the layout's actual direction already agree, so
// resizes that stay on one side of the threshold redraw nothing. Crossing the threshold redraws
// the cards, because whether the badge shows depends on `inRow_`.
void ReclaimedMetricsSection::arrange(int width) {
  const bool inRow = width > activity::kMetricsRowWidth;
  if (inRow == inRow_ && cardsLayout_->direction() == (inRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom)) {
    return;
  }
  inRow_ = inRow;
  cardsLayout_->setDirection(inRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  cardsLayout_->setSpacing(inRow ? 16 : 12);
  showCards();
}

// The base handler runs first, then the new width decides the layout.
void ReclaimedMetricsSection::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange(event->size().width());
}

// ---- SpaceCompositionCard ----

struct SpaceCompositionCard::Cell {
  QWidget* widget;
  ElidedLabel* name;
  FillBar* bar;
  QLabel* percent;
  QLabel* size;
  QLabel* files;

  // Builds one unparented row widget: a colour dot, the name over a thin bar with its percent, and
  // the size over the file count at the right. The widget gets a parent only when `rebuildGrid`
  // adds it to the grid, and `setStats` deletes it explicitly when the cell is dropped.
  Cell() {
    widget = new QWidget;
    widget->setFixedHeight(72);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    dot = new QFrame;
    dot->setFixedSize(10, 10);
    row->addWidget(dot, 0, Qt::AlignVCenter);
    auto* middle = new QVBoxLayout;
    middle->setSpacing(6);
    middle->addStretch();
    name = new ElidedLabel;
    name->setFont(uiFont(13, QFont::DemiBold));
    middle->addWidget(name);
    auto* barRow = new QHBoxLayout;
    barRow->setSpacing(8);
    bar = new FillBar(6);
    barRow->addWidget(bar, 1);
    // In the category's colour in either theme, so not a themed label.
    percent = new QLabel;
    percent->setTextFormat(Qt::PlainText);
    percent->setFont(uiFont(11, QFont::Bold));
    percent->setMinimumWidth(44);
    barRow->addWidget(percent);
    middle->addLayout(barRow);
    middle->addStretch();
    row->addLayout(middle, 1);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(2);
    figures->addStretch();
    size = themedLabel({}, 14, QFont::Bold, &AppPalette::textPrimary);
    size->setAlignment(Qt::AlignRight);
    files = themedLabel({}, 11, QFont::Normal, &AppPalette::textMuted);
    files->setAlignment(Qt::AlignRight);
    figures->addWidget(size);
    figures->addWidget(files);
    figures->addStretch();
    row->addLayout(figures);
  }

  // Fills every field from one category and its colour. The dot, bar and percent all use `color`,
  // so a single index into `compositionColor` keeps them matching the stacked bar's segment. The
  // file count is hidden for zero items, though its text is still set.
  void show(const CategoryReclaimedStat& category, const QColor& color) {
    setStyleIfChanged(dot, QString("background: %1; border-radius: 5px;").arg(cssColor(color)));
    name->setText(category.name);
    bar->setFill(activity::percentFill(category.percent), color, color);
    bar->setAccessibleName(category.name + " share of the space reclaimed");
    percent->setText(activity::percentText(category.percent));
    setTextColor(percent, color);
    size->setText(toReadableFileSize(category.bytes));
    files->setVisible(category.itemCount > 0);
    files->setText(QString::number(category.itemCount) + " files");
  }

  QFrame* dot;
};

SpaceCompositionCard::SpaceCompositionCard(QWidget* parent) : Card("compositionCard", parent) {
  QVBoxLayout* column = this->column();
  column->setSpacing(16);
  total_ = themedLabel({}, 12, QFont::Bold, &AppPalette::success);
  // The total badge uses the success colours and is restyled on each palette change.
  followTheme(total_, [this](const AppPalette& palette) {
    setStyleIfChanged(total_, QString("color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
                                      " padding: 3px 8px;")
                                  .arg(cssColor(palette.success), cssColor(palette.successSubtle),
                                       cssColor(palette.successBorder)));
  });
  setHeader({.title = QStringLiteral("What Reclaimed Space Was Made Of"),
             .icon = AppIcons::pieChart,
             .iconColor = &AppPalette::accent,
             .subtitle = QStringLiteral("Detailed category and source breakdown of all cleaned storage"),
             .trailing = total_});
  bar_ = new StackedBar(14);
  bar_->setAccessibleName(QStringLiteral("Space reclaimed by category"));
  bar_->setSegmentTooltips(true);
  column->addWidget(bar_);
  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(14);
  grid_->setVerticalSpacing(10);
  column->addLayout(grid_);
}

SpaceCompositionCard::~SpaceCompositionCard() = default;

// Sums the category bytes for the header total and builds one stacked-bar segment per category,
// using the same colour index as the grid cells. The cells are then matched to the category count:
// extras come off the back and are deleted, new ones are appended, and every remaining cell is
// refilled.
void SpaceCompositionCard::setStats(const ActivityStats& stats) {
  categories_ = stats.categories;
  int64_t total = 0;
  std::vector<StackedBar::Segment> segments;
  for (size_t i = 0; i < categories_.size(); ++i) {
    const CategoryReclaimedStat& category = categories_[i];
    total += category.bytes;
    segments.push_back(
        {activity::segmentWeight(category.percent), activity::compositionColor(i), activity::shareLabel(category)});
  }
  total_->setText(toReadableFileSize(total) + " Cleaned");
  bar_->setSegments(std::move(segments));
  // Removing only from the back leaves the surviving cells at their grid positions, so shrinking
  // alone needs no rebuild.
  while (cells_.size() > categories_.size()) {
    grid_->removeWidget(cells_.back()->widget);
    delete cells_.back()->widget;
    cells_.pop_back();
  }
  const bool added = cells_.size() < categories_.size();
  while (cells_.size() < categories_.size()) cells_.push_back(std::make_unique<Cell>());
  for (size_t i = 0; i < categories_.size(); ++i) cells_[i]->show(categories_[i], activity::compositionColor(i));
  // Subtracts the 40 of the card's padding, as `resizeEvent` does.
  const int columns = width() - 40 > activity::kCompositionTwoColumnWidth ? 2 : 1;
  // A rebuild is needed when new cells must be placed or the column count differs. For example,
  // going from 3 to 5 categories adds two cells and rebuilds.
  if (added || columns != columns_) rebuildGrid(columns);
}

// Takes every cell out and lays them again row by row. With 2 columns, cell 0 goes to (0,0), cell
// 1 to (0,1) and cell 2 to (1,0). Stretch is set on both columns each time, so switching to one
// column zeroes the second column's stretch.
void SpaceCompositionCard::rebuildGrid(int columns) {
  columns_ = columns;
  for (const auto& cell : cells_) grid_->removeWidget(cell->widget);
  for (int c = 0; c < 2; ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
  for (size_t i = 0; i < cells_.size(); ++i) {
    grid_->addWidget(cells_[i]->widget, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
  }
}

void SpaceCompositionCard::resizeEvent(QResizeEvent* event) {
  Card::resizeEvent(event);
  // The grid's room is the card's width less the card's padding.
  const int columns = event->size().width() - 40 > activity::kCompositionTwoColumnWidth ? 2 : 1;
  if (columns != columns_) rebuildGrid(columns);
}

QString SpaceCompositionCard::totalText() const { return total_->text(); }

QStringList SpaceCompositionCard::cellTexts() const {
  QStringList texts;
  for (const auto& cell : cells_) {
    // Files are reported empty while hidden, so a zero-item category yields
    // "name|percent|size||fill".
    texts << QStringList{cell->name->text(), cell->percent->text(), cell->size->text(),
                         cell->files->isVisibleTo(this) ? cell->files->text() : QString(),
                         QString::number(cell->bar->fill())}
                 .join('|');
  }
  return texts;
}

}  // namespace volmera
