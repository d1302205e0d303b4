/*
 * Stacks three views (loading, error and content) and switches between them from the drives
 * provider's async state. The constructor first copies the current drive list, selection and
 * activity stats from the scope, then watches all three providers through liveness_. Each change
 * updates its copy and redraws through refresh, which passes the list and the selection, with
 * current figures, to the selector, header, overview, reclaimed card and all-drives list. The
 * children call back into selectDrive, refreshDrives, openAutoClean and runQuickAction, which
 * write the selection, reload the drives, open the clean dialog or navigate.
 */
#include "app/features/dashboard/dashboard_screen.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/core/router/app_router.h"
#include "app/core/state/provider_scope.h"
#include "app/core/theme/theme_follower.h"
#include "app/features/activity/activity_provider.h"
#include "app/features/dashboard/all_drives_list.h"
#include "app/features/dashboard/auto_clean_dialog.h"
#include "app/features/dashboard/dashboard_header.h"
#include "app/features/dashboard/drive_selector.h"
#include "app/features/dashboard/overview_card.h"
#include "app/features/dashboard/quick_actions.h"
#include "app/features/dashboard/reclaimed_card.h"
#include "app/widgets/scrolling_page.h"
#include "app/widgets/state_views.h"

namespace volmera {

DashboardScreen::DashboardScreen(ProviderScope& scope, AppRouter& router, QWidget* parent)
    : QWidget(parent), scope_(scope), router_(router) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  views_ = new QStackedWidget;
  // The order of these adds fixes the indices 0, 1 and 2 that showDrives switches between and that
  // contentName maps to names.
  views_->addWidget(new LoadingState(QStringLiteral("Detecting drives\u2026")));
  views_->addWidget(buildErrorView());
  views_->addWidget(buildContent());
  column->addWidget(views_);

  // Reading the stored state before watching lets the first paint use whatever is already loaded,
  // without waiting for a change.
  auto drives = scope_.read(drivesProvider);
  if (drives->lastLoaded()) drives_ = *drives->lastLoaded();
  selected_ = scope_.read(selectedDriveProvider)->state();
  stats_ = scope_.read(activityProvider)->state().stats;
  showDrives(drives->state());

  drivesWatch_ = scope_.watch(drivesProvider, liveness_.bind([this](const AsyncValue<DriveList>& value) {
    showDrives(value);
  }));
  selectedWatch_ = scope_.watch(selectedDriveProvider, liveness_.bind([this](const std::optional<DriveInfo>& drive) {
    selected_ = drive;
    refresh();
  }));
  activityWatch_ = scope_.watch(activityProvider, liveness_.bind([this](const ActivityViewState& state) {
    // Equal stats are skipped so that unrelated activity updates don't redraw the reclaimed card.
    if (state.stats == stats_) return;
    stats_ = state.stats;
    reclaimed_->showStats(stats_);
  }));
  // Colours set by refresh (usage, selection) follow a new theme through a refresh.
  followTheme(this, [this](const AppPalette&) { refresh(); });
}

DashboardScreen::~DashboardScreen() = default;

QWidget* DashboardScreen::buildErrorView() {
  errorView_ = new EmptyState({.icon = AppIcons::error,
                               .iconColor = &AppPalette::danger,
                               .title = QStringLiteral("Failed to load drives")});
  return errorView_;
}

QWidget* DashboardScreen::buildContent() {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The selector's callbacks select a drive and ask for a reload that shows the loading view.
  selector_ = new DriveSelector([this](const DriveInfo& drive) { selectDrive(drive); }, [this] { refreshDrives(); });
  row->addWidget(selector_);

  auto* main = new QWidget;
  auto* mainColumn = new QVBoxLayout(main);
  mainColumn->setContentsMargins(28, 24, 28, 28);
  mainColumn->setSpacing(20);
  header_ = new DashboardHeader([this] { openAutoClean(); }, [this] { router_.go(QStringLiteral("/storage")); });
  mainColumn->addWidget(header_);
  overview_ = new OverviewCard([this] { openAutoClean(); });
  mainColumn->addWidget(overview_);
  reclaimed_ = new ReclaimedCard([this] { router_.go(QStringLiteral("/activity")); });
  mainColumn->addWidget(reclaimed_);
  quickActions_ = new QuickActions([this](const QString& title) { runQuickAction(title); });
  mainColumn->addWidget(quickActions_);
  allDrives_ = new AllDrivesList([this](const DriveInfo& drive) { selectDrive(drive); });
  mainColumn->addWidget(allDrives_);
  mainColumn->addStretch();
  // Only the main column scrolls and takes the extra width; the selector stays beside it.
  row->addWidget(scrollingPage(main), 1);
  return content;
}

void DashboardScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The selector gets the whole screen's width on every resize, not its own width.
  selector_->fitScreenWidth(event->size().width());
}

void DashboardScreen::showDrives(const AsyncValue<DriveList>& value) {
  // A value without data leaves drives_ as it was, so a pending reload still has the previous list
  // to show.
  if (value.hasValue()) drives_ = value.value();
  // Once a load ends, whether with data or with an error, a refresh no longer forces the loading
  // view.
  if (!value.isLoading()) refreshing_ = false;
  // The error view is shown only when no load is under way; while a reload runs, the rules below
  // decide.
  if (value.hasError() && !value.isLoading()) {
    errorView_->setMessage(QString::fromStdString(value.errorMessage()));
    views_->setCurrentIndex(1);
    return;
  }
  // A reload after an invalidation keeps the list on screen; only the first load and the
  // refresh button show the loading view.
  if ((value.isLoading() && refreshing_) || !drives_) {
    views_->setCurrentIndex(0);
    return;
  }
  views_->setCurrentIndex(2);
  refresh();
}

std::optional<DriveInfo> DashboardScreen::shownSelection() const {
  // The selection keeps the figures it had when chosen; a newer list has the current ones.
  if (!selected_) return std::nullopt;
  // Before any list has arrived, the selection is shown with the figures it was chosen with.
  return drives_ ? withCurrentFigures(*selected_, *drives_) : *selected_;
}

void DashboardScreen::refresh() {
  // Before the first list there is nothing to fill, and the loading or error view is on screen
  // instead.
  if (!drives_) return;
  const std::optional<DriveInfo> selection = shownSelection();
  // The selector and the list get selected_ as stored, while the header and overview get the copy
  // with current figures.
  selector_->showDrives(*drives_, selected_);
  header_->showSelection(selection);
  overview_->setVisible(selection.has_value());
  if (selection) overview_->showDrive(*selection);
  reclaimed_->showStats(stats_);
  allDrives_->showDrives(*drives_, selected_);
}

// This only writes the provider; the selectedWatch_ callback then stores the new selection and
// refreshes.
void DashboardScreen::selectDrive(const DriveInfo& drive) { scope_.read(selectedDriveProvider)->setState(drive); }

void DashboardScreen::refreshDrives() {
  // The flag is set before the reload starts, so its loading state switches to the loading view in
  // showDrives.
  refreshing_ = true;
  scope_.read(drivesProvider)->refresh();
}

void DashboardScreen::openAutoClean() {
  const std::optional<DriveInfo> selection = shownSelection();
  if (!selection) return;
  AutoCleanDialog::show(this, *selection, scope_, router_);
}

void DashboardScreen::runQuickAction(const QString& title) {
  const std::optional<QString> route = quickActions_->routeOf(title);
  if (!route) return;
  // The one-click clean needs a drive; without one it leads to the junk cleaner instead.
  if (title == QStringLiteral("Auto Clean") && shownSelection()) {
    openAutoClean();
  } else {
    // Any other title, or Auto Clean with no drive chosen, follows the action's own route.
    router_.go(*route);
  }
}

QString DashboardScreen::contentName() const {
  static const char* names[] = {"loading", "error", "content"};
  // The stack index is used directly as the position in this table, so the table must follow the
  // order the views were added in.
  return QString::fromLatin1(names[views_->currentIndex()]);
}

QString DashboardScreen::errorText() const { return errorView_->message(); }
int DashboardScreen::driveCardCount() const { return selector_->cardCount(); }

QStringList DashboardScreen::driveRowTexts() const {
  // isVisibleTo(this) looks at visibility relative to the screen, so it reflects the list's own
  // hidden state even while the screen itself is not shown.
  if (!allDrives_->isVisibleTo(this)) return {};
  return allDrives_->statusTexts();
}

QStringList DashboardScreen::headerTexts() const { return header_->texts(); }
bool DashboardScreen::headerButtonsShown() const { return header_->buttons()->isVisibleTo(this); }
bool DashboardScreen::overviewShown() const { return overview_->isVisibleTo(this); }
QString DashboardScreen::overviewPercent() const { return overview_->percent(); }
QColor DashboardScreen::overviewColor() const { return overview_->color(); }
QStringList DashboardScreen::reclaimedTexts() const { return reclaimed_->texts(); }
int DashboardScreen::reclaimedSegmentCount() const { return reclaimed_->segments(); }

}  // namespace volmera
