/*
 * Lays out the monitor page: the header, the summary cards, and a tab bar over a fixed-height
 * stack of five scrollable tabs, all inside one scrolling page. Monitor states arrive through
 * showState, which stores the state and redraws the header, the cards and only the tab in view.
 * Drive lists arrive separately and redraw only the drives tab. A theme change redraws both. The
 * tab bar chooses one- or two-line labels again on each width change.
 */
#include "app/features/monitor/monitor_screen.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include <QResizeEvent>

#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/core/router/app_router.h"
#include "app/core/state/provider_scope.h"
#include "app/core/theme/theme_follower.h"
#include "app/features/monitor/monitor_battery_tab.h"
#include "app/features/monitor/monitor_cpu_ram_tab.h"
#include "app/features/monitor/monitor_drives_tab.h"
#include "app/features/monitor/monitor_header.h"
#include "app/features/monitor/monitor_network_tab.h"
#include "app/features/monitor/monitor_os_tab.h"
#include "app/features/monitor/monitor_summary_cards.h"
#include "app/widgets/app_divider.h"
#include "app/widgets/scrolling_page.h"
#include "app/widgets/style_sheets.h"

namespace volmera {
namespace {

// The monitor's tabs: where their labels do not fit side by side on one line each, every label
// breaks onto two lines, so that each stays whole and no scroll arrows hide any.
class TwoLineTabBar final : public QTabBar {
 public:
  // names_ keeps the plain names, so breaking and comparing work on unescaped text.
  explicit TwoLineTabBar(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      names_.append(QString::fromUtf8(name));
      addTab(escaped(names_.last()));
    }
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    fit(event->size().width());
    QTabBar::resizeEvent(event);
  }

 private:
  // For example, "CPU & RAM Deep Dive" becomes "CPU && RAM Deep Dive" and shows one ampersand.
  static QString escaped(QString text) { return text.replace("&", "&&"); }  // "&" alone marks a shortcut key

  // `name` broken at the blank nearest its middle.
  static QString broken(const QString& name) {
    qsizetype best = -1;
    for (qsizetype at = name.indexOf(' '); at >= 0; at = name.indexOf(' ', at + 1)) {
      // Distances are doubled to stay in integers. "Battery & Power" (15 characters) has blanks at
      // 7 and 9: |14-15|=1 beats |18-15|=3, so it breaks into "Battery" over "& Power". A tie
      // keeps the earlier blank.
      if (best < 0 || std::abs(2 * at - name.size()) < std::abs(2 * best - name.size())) best = at;
    }
    if (best < 0) return name;
    return name.left(best) + '\n' + name.mid(best + 1);
  }

  void showLabels(bool twoLines) {
    for (int i = 0; i < count(); ++i) {
      const QString text = escaped(twoLines ? broken(names_[i]) : names_[i]);
      // Unchanged labels are left alone, so a resize that keeps the same shape leaves the tabs as
      // they are.
      if (tabText(i) != text) setTabText(i, text);
    }
  }

  void fit(int room) {
    // room_ starts at -1, so the first resize always measures.
    if (room == room_) return;
    room_ = room;
    // sizeHint measures the labels currently set, so the one-line labels go in before the
    // comparison; if they overflow, every label breaks at once.
    showLabels(false);
    if (sizeHint().width() > room) showLabels(true);
  }

  QStringList names_;
  int room_ = -1;
};

}  // namespace

MonitorScreen::MonitorScreen(ProviderScope& scope, AppRouter& router, QWidget* parent)
    : QWidget(parent), scope_(scope), router_(router) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(28, 24, 28, 24);
  column->setSpacing(18);
  // monitor_ is assigned further down this constructor, so these callbacks must not run before
  // then.
  header_ = new MonitorHeader({.setInterval = [this](std::chrono::seconds every) { monitor_->setRefreshInterval(every); },
                               .togglePause = [this] { monitor_->togglePause(); },
                               .refresh = [this] { refreshNow(); }});
  column->addWidget(header_);
  cards_ = new MonitorSummaryCards;
  column->addWidget(cards_);
  column->addWidget(buildTabs());
  column->addStretch(1);
  page_ = scrollingPage(content);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(page_);

  // A state that arrives before monitor_ is set is stored but not drawn, because render() returns
  // early; state_ is then replaced below.
  monitorWatch_ = scope_.watch(systemMonitorProvider,
                               liveness_.bind([this](const SystemMonitorState& state) { showState(state); }));
  monitor_ = scope_.read(systemMonitorProvider);
  drivesWatch_ = scope_.watch(drivesProvider, liveness_.bind([this](const AsyncValue<DriveList>& drives) {
    drives_ = drives;
    renderDrives();
  }));
  drives_ = scope_.read(drivesProvider)->state();
  state_ = monitor_->state();
  // Colours sit in style sheets and painted parts: a new theme redraws everything.
  followTheme(this, [this](const AppPalette&) {
    render();
    renderDrives();
  });
}

MonitorScreen::~MonitorScreen() = default;

QToolButton* MonitorScreen::intervalMenu() const { return header_->intervalMenu(); }
IconButton* MonitorScreen::pauseButton() const { return header_->pauseButton(); }
IconButton* MonitorScreen::resumeButton() const { return header_->resumeButton(); }
IconButton* MonitorScreen::refreshButton() const { return header_->refreshButton(); }

QWidget* MonitorScreen::buildTabs() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  tabBar_ = new TwoLineTabBar(
      {"Storage Drives", "CPU & RAM Deep Dive", "Network Interfaces", "Battery & Power", "OS & System Specs"});
  tabBar_->setExpanding(false);
  tabBar_->setDrawBase(false);
  followThemeWithStyleSheet(tabBar_, [](const AppPalette& palette) {
    return QString("QTabBar::tab { color: %1; background: transparent; padding: 10px 16px; border: none;"
                   " border-bottom: 2px solid transparent; font-weight: 600; }"
                   " QTabBar::tab:selected { color: %2; border-bottom: 2px solid %2; }"
                   " QTabBar::tab:hover { background: %3; }")
        .arg(cssColor(palette.textSecondary), cssColor(palette.accent), cssColor(palette.hover));
  });
  column->addWidget(tabBar_);
  column->addWidget(new AppDivider(Qt::Horizontal));
  tabStack_ = new QStackedWidget;
  // Every tab gets the same height, and taller content scrolls inside its own page.
  tabStack_->setFixedHeight(kTabContentHeight);

  drivesTab_ = new MonitorDrivesTab([this] { router_.go(QStringLiteral("/storage")); });
  cpuRamTab_ = new MonitorCpuRamTab;
  networkTab_ = new MonitorNetworkTab;
  batteryTab_ = new MonitorBatteryTab;
  osTab_ = new MonitorOsTab;
  // The stack order must match the tab bar's, because the bar's index goes straight to
  // setCurrentIndex and renderTab's switch uses the same numbers (0 is drives, 4 is OS).
  for (QWidget* tab : std::initializer_list<QWidget*>{drivesTab_, cpuRamTab_, networkTab_, batteryTab_, osTab_}) {
    QScrollArea* page = scrollingPage(tab);
    tabPages_.push_back(page);
    tabStack_->addWidget(page);
  }
  // Qt calls these three slots in the order they are connected: first the stack switches, then the
  // tab draws, then the page scrolls.
  connect(tabBar_, &QTabBar::currentChanged, tabStack_, &QStackedWidget::setCurrentIndex);
  // Only the tab in view follows the polls; the one chosen catches up as it comes into view.
  connect(tabBar_, &QTabBar::currentChanged, this, [this] { renderTab(paletteFor(this)); });
  // The tab chosen shows its content: in a low window the page scrolls it up into view.
  connect(tabBar_, &QTabBar::currentChanged, this, [this, box] { bringIntoView(box); });
  column->addWidget(tabStack_);
  return box;
}

void MonitorScreen::bringIntoView(QWidget* tabs) {
  QScrollBar* bar = page_->verticalScrollBar();
  const int top = tabs->y() - kTabsTopGap;
  const int bottom = tabs->y() + tabs->height();
  // Example: with top 300, bottom 700, room 500 and value 0, the result is min(300, max(0, 200)) =
  // 200, which puts the tabs' bottom at the viewport's bottom. With value 800 the result is 300,
  // which brings the tab bar back near the top.
  const int room = page_->viewport()->height();
  // As little as brings the whole of it in, never so far that the tab bar leaves the top.
  bar->setValue(std::min(top, std::max(bar->value(), bottom - room)));
}

void MonitorScreen::showState(const SystemMonitorState& state) {
  state_ = state;
  render();
}

void MonitorScreen::refreshNow() {
  monitor_->fetchMetrics();
  // Invalidating the drive list's provider asks for the list anew, and the result reaches
  // renderDrives through drivesWatch_.
  scope_.invalidate(drivesProvider);
}

void MonitorScreen::render() {
  if (!monitor_) return;  // still being built
  // The palette is read once per render and shared by the cards and the tab.
  const AppPalette palette = paletteFor(this);
  header_->showState(state_);
  cards_->showState(state_, palette);
  renderTab(palette);
}

void MonitorScreen::renderTab(const AppPalette& palette) {
  // This is also reached from the tab bar's signal, so it keeps its own guard.
  if (!monitor_) return;
  // The drives tab follows the drive list, not the polls.
  switch (tabBar_->currentIndex()) {
    case 1: cpuRamTab_->showState(state_, palette); break;
    case 2: networkTab_->showState(state_, palette); break;
    case 3: batteryTab_->showState(state_, palette); break;
    // The OS tab takes no palette, because its rows theme themselves.
    case 4: osTab_->showState(state_); break;
    default: break;
  }
}

// Runs on each drive list and each theme change, whichever tab is in view.
void MonitorScreen::renderDrives() { drivesTab_->showDrives(drives_, paletteFor(this)); }

}  // namespace volmera
