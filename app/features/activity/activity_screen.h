// The activity timeline at "/activity": what cleanups have reclaimed (all time, this month
// against last month, what it was made of), a filter bar, and the history grouped by calendar
// day, newest first. A record opens its details; the header's menu clears the history after a
// confirmation. The history and the filters live in `activityProvider`, which outlives the
// screen; only the search box's text is the screen's own.
#pragma once

#include <memory>
#include <vector>

#include <QHash>
#include <QStringList>
#include <QWidget>

#include "app/core/state/liveness.h"
#include "app/core/state/subscription.h"
#include "app/features/activity/activity_provider.h"
#include "app/features/activity/activity_rules.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace volmera {

class ChoiceChip;
class ConfirmDialog;
class EmptyState;
class ModalOverlay;
class ProviderScope;
class ReclaimedMetricsSection;
class RowListView;
class SpaceCompositionCard;
class TimelineDelegate;

class ActivityScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ActivityScreen(ProviderScope& scope, QWidget* parent = nullptr);
  ~ActivityScreen() override;

  // The handlers, as the screen's controls call them.
  // The clear-log question (already open); "Clear All" starts clearing the history.
  ConfirmDialog* confirmClearHistory();
  // The details of the timeline row with `key` (already open), or null for no such record.
  ModalOverlay* showRecordDetails(const QString& key);
  // Empties the search box and resets every filter.
  void resetFilters();

  // Parts, for tests.
  // "loading" or "content".
  QString contentName() const;
  QLineEdit* searchBox() const { return search_; }
  const std::vector<ChoiceChip*>& typeSegments() const { return segments_; }
  QComboBox* periodBox() const { return period_; }
  QComboBox* categoryBox() const { return category_; }
  QToolButton* optionsButton() const { return options_; }
  // Empty while the "Found" line is hidden.
  QString foundText() const;
  QPushButton* resetLink() const { return resetLink_; }
  RowListView* timeline() const { return timeline_; }
  QScrollArea* page() const { return page_; }
  // Null while the timeline has records; else the empty card's state shown.
  const EmptyState* emptyState() const;
  ReclaimedMetricsSection* metrics() const { return metrics_; }
  // Null while hidden (no category reclaimed anything).
  SpaceCompositionCard* composition() const;

 private:
  QWidget* buildHeader();
  QWidget* buildFilterBar();
  QWidget* buildEmptyCard();
  void showState(const ActivityViewState& state);
  void fitTimeline();
  void showTimelineRow(const QModelIndex& index);

  ProviderScope& scope_;
  std::shared_ptr<ActivityNotifier> notifier_;

  QStackedWidget* stack_ = nullptr;
  QScrollArea* page_ = nullptr;
  ReclaimedMetricsSection* metrics_ = nullptr;
  SpaceCompositionCard* composition_ = nullptr;
  std::vector<ChoiceChip*> segments_;
  QComboBox* period_ = nullptr;
  QComboBox* category_ = nullptr;
  QLineEdit* search_ = nullptr;
  QToolButton* options_ = nullptr;
  QWidget* foundRow_ = nullptr;
  QLabel* found_ = nullptr;
  QPushButton* resetLink_ = nullptr;
  RowListView* timeline_ = nullptr;
  TimelineDelegate* delegate_ = nullptr;
  QHash<QString, ActivityRecord> shownRecords_;  // by timeline row key
  QWidget* emptyCard_ = nullptr;
  EmptyState* noActivity_ = nullptr;
  EmptyState* noMatch_ = nullptr;

  Subscription watch_;
  Liveness liveness_;
};

}  // namespace volmera
