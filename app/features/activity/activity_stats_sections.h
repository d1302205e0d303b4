// The statistics at the top of the activity timeline: three figure cards (all time, this month
// with its change, last month), the month-over-month bars, and the card of what the reclaimed
// space was made of. They only draw the `ActivityStats` they are given.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QDate>
#include <QStringList>
#include <QWidget>

#include "app/core/constants/app_icons.h"
#include "app/models/activity_stats.h"
#include "app/widgets/card.h"
#include "app/widgets/stacked_bar.h"

class QBoxLayout;
class QFrame;
class QGridLayout;
class QLabel;

namespace volmera {

class ElidedLabel;
class FillBar;
class IconGlyph;

// A colour of the palette or a fixed one, resolved against the palette in force.
using ColorOf = std::function<QColor(const AppPalette&)>;

// A square with `icon` in `color` on a light tint of it.
QFrame* tintedIcon(const AppIcon& icon, ColorOf color, int side, int iconSize);

// A figure: an icon and a title with an optional badge, the value large, a subtitle under it.
class KpiMetricCard : public Card {
  Q_OBJECT
 public:
  struct Badge {
    QString text;
    bool growth;  // rising in `success`, else falling in `warning`
  };
  KpiMetricCard(const AppIcon& icon, ColorOf color, QWidget* parent = nullptr);
  void setFigures(const QString& title, const QString& value, const QString& subtitle, std::optional<Badge> badge);

  QString title() const;
  QString value() const;
  QString subtitle() const;
  // Empty while no badge shows.
  QString badgeText() const;

 private:
  void styleBadge();

  ElidedLabel* title_;
  QLabel* value_;
  ElidedLabel* subtitle_;
  QWidget* badge_;
  IconGlyph* badgeIcon_;
  QLabel* badgeText_;
  bool growth_ = true;
};

// This month's and last month's reclaimed space as two bars on one scale.
class MonthComparisonBar : public Card {
  Q_OBJECT
 public:
  explicit MonthComparisonBar(QWidget* parent = nullptr);
  void setMonths(int64_t thisMonth, int64_t lastMonth, const QString& thisName, const QString& lastName,
            std::optional<double> growthPercent);

  // Empty while hidden.
  QString comparisonText() const;
  // This month first: "name|size|fill".
  QStringList barTexts() const;

 private:
  struct Line {
    QLabel* name;
    FillBar* bar;
    QLabel* size;
  };
  QLabel* comparison_;
  bool growth_ = true;
  std::vector<Line> lines_;
};

// The three figure cards and the month comparison under them; the cards stand in a row when
// the section is wide enough, else in a column.
class ReclaimedMetricsSection : public QWidget {
  Q_OBJECT
 public:
  explicit ReclaimedMetricsSection(QWidget* parent = nullptr);
  // `today`: the current local date, for the month names.
  void setStats(const ActivityStats& stats, const QDate& today);

  bool cardsInRow() const { return inRow_; }
  const std::vector<KpiMetricCard*>& cards() const { return cards_; }
  MonthComparisonBar* comparison() const { return comparison_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange(int width);
  void showCards();

  QBoxLayout* cardsLayout_;
  std::vector<KpiMetricCard*> cards_;
  MonthComparisonBar* comparison_;
  ActivityStats stats_;
  QDate today_;
  bool inRow_ = false;
};

// What the reclaimed space was made of: a stacked bar of the categories and a grid of them.
class SpaceCompositionCard : public Card {
  Q_OBJECT
 public:
  explicit SpaceCompositionCard(QWidget* parent = nullptr);
  ~SpaceCompositionCard() override;
  void setStats(const ActivityStats& stats);

  QString totalText() const;
  StackedBar* bar() const { return bar_; }
  int columns() const { return columns_; }
  // One per category: "name|percent|size|files|fill".
  QStringList cellTexts() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Cell;
  void rebuildGrid(int columns);

  QLabel* total_;
  StackedBar* bar_;
  QGridLayout* grid_;
  std::vector<CategoryReclaimedStat> categories_;
  std::vector<std::unique_ptr<Cell>> cells_;
  int columns_ = 0;
};

}  // namespace volmera
