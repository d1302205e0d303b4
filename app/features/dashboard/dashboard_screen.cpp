#include "app/features/dashboard/dashboard_screen.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/router/app_router.h"
#include "app/core/state/clock.h"
#include "app/core/state/provider_scope.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/theme/app_palette.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/theme_follower.h"
#include "app/core/utils/decimal_format.h"
#include "app/features/activity/activity_provider.h"
#include "app/features/dashboard/auto_clean_dialog.h"
#include "app/features/dashboard/drive_card.h"
#include "app/widgets/buttons.h"
#include "app/widgets/card.h"
#include "app/widgets/header_titles.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/scrolling_page.h"
#include "app/widgets/state_views.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {

namespace {

using dashboard::usageColor;
using dashboard::usageFraction;

constexpr int kSelectorWidth = 280;
// Below this width of the screen the drive column narrows to make room for the rest.
constexpr int kNarrowScreenWidth = 900;
constexpr int kNarrowSelectorWidth = 200;
constexpr int kQuickActionMinWidth = 210;
// Below this width the overview card puts its details under the ring.
constexpr int kOverviewRowWidth = 500;

// The usage ring: a faint full track from the top, then the used arc clockwise.
class DonutChart : public QWidget {
 public:
  static constexpr int kStrokeWidth = 18;
  DonutChart() { setFixedSize(170, 170); }
  void set(double value, const QColor& color) {
    if (value == value_ && color == color_) return;
    value_ = value;
    color_ = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double diameter = std::min(width(), height()) - kStrokeWidth;
    const QRectF circle(QPointF(width() / 2.0 - diameter / 2, height() / 2.0 - diameter / 2), QSizeF(diameter, diameter));
    painter.setPen(QPen(withOpacity(paletteFor(this).textMuted, 0.15), kStrokeWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(circle, 90 * 16, -360 * 16);
    if (value_ <= 0) return;
    painter.setPen(QPen(color_, kStrokeWidth, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles counter-clockwise in sixteenths of a degree: a negative span runs clockwise.
    painter.drawArc(circle, 90 * 16, -static_cast<int>(value_ * 360 * 16));
  }

 private:
  double value_ = 0;
  QColor color_;
};

// The reclaimed space's make-up: one segment per weight, in the position colours.
class StackedBar : public QWidget {
 public:
  StackedBar() { setFixedHeight(10); }
  void set(std::vector<int> weights) {
    weights_ = std::move(weights);
    update();
  }
  int segments() const { return static_cast<int>(weights_.size()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 5, 5);
    painter.setClipPath(clip);
    painter.setPen(Qt::NoPen);
    long total = 0;
    for (int weight : weights_) total += weight;
    double x = 0;
    for (size_t i = 0; i < weights_.size(); ++i) {
      const double segment = width() * static_cast<double>(weights_[i]) / static_cast<double>(total);
      painter.setBrush(dashboard::reclaimedBarColor(i));
      painter.drawRect(QRectF(x, 0, segment + 0.5, height()));
      x += segment;
    }
  }

 private:
  std::vector<int> weights_;
};

// The header's and the overview's call to action: green for the clean, accent for the rest.
PrimaryButton* actionButton(const AppIcon& icon, const QString& text, bool green, int paddingY = 8) {
  auto* button = new PrimaryButton(text, icon, green ? &AppPalette::success : &AppPalette::accent);
  button->setPadding(paddingY, 14);
  return button;
}

// A quick action: its own gradient, icon, title, subtitle and an arrow; it lifts under the pointer.
class QuickActionCard : public QWidget {
 public:
  QuickActionCard(const AppIcon& icon, QString title, QString subtitle, QColor from, QColor to)
      : icon_(icon), title_(std::move(title)), subtitle_(std::move(subtitle)), from_(from), to_(to) {
    setFixedHeight(118);
    setMinimumWidth(kQuickActionMinWidth - 20);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title_);
  }
  const QString& title() const { return title_; }
  QString route;  // where a tap goes, unless `onTap` decides otherwise
  std::function<void()> onTap;

 protected:
  void enterEvent(QEnterEvent*) override {
    isHovered_ = true;
    update();
  }
  void leaveEvent(QEvent*) override {
    isHovered_ = false;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onTap) {
      onTap();
      return;
    }
    QWidget::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int lift = isHovered_ ? 0 : 3;  // the card rises into the room it keeps below itself
    const QRectF box = QRectF(rect()).adjusted(1, 1 + lift, -1, -4 + lift);
    if (isHovered_) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(withOpacity(from_, 0.35));
      painter.drawRoundedRect(box.translated(0, 4), 14, 14);
    }
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, isHovered_ ? from_.lighter(112) : from_);
    fill.setColorAt(1, isHovered_ ? to_.lighter(112) : to_);
    painter.setPen(hasFocus() ? QPen(Qt::white, 1.5) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 14, 14);
    const QRectF inner = box.adjusted(16, 14, -16, -12);
    painter.setPen(Qt::white);
    painter.setFont(iconFont(26));
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop, icon_.glyph());
    painter.drawText(inner, Qt::AlignRight | Qt::AlignTop, AppIcons::arrowForward.glyph());
    painter.setFont(uiFont(15, QFont::Bold));
    const QFontMetrics titleMetrics(painter.font());
    painter.drawText(QRectF(inner.left(), inner.bottom() - 40, inner.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title_, Qt::ElideRight, static_cast<int>(inner.width())));
    painter.setFont(uiFont(12, QFont::Normal));
    painter.setPen(withOpacity(Qt::white, 0.85));
    const QFontMetrics subtitleMetrics(painter.font());
    painter.drawText(QRectF(inner.left(), inner.bottom() - 18, inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(subtitle_, Qt::ElideRight, static_cast<int>(inner.width())));
  }

 private:
  AppIcon icon_;
  QString title_;
  QString subtitle_;
  QColor from_;
  QColor to_;
  bool isHovered_ = false;
};

}  // namespace

// The chosen drive: the ring with its percent, the drive's name, file system and the three figures.
class DashboardScreen::OverviewCard : public Card {
 public:
  explicit OverviewCard(std::function<void()> onAutoClean) : Card(QStringLiteral("overviewCard")) {
    auto* row = new QBoxLayout(QBoxLayout::LeftToRight, this);
    row_ = row;
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(28);
    auto* ringHost = new QWidget;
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

  void show(const DriveInfo& drive) {
    const AppPalette palette = paletteFor(this);
    const double fraction = usageFraction(drive);
    const QColor color = usageColor(fraction, palette);
    ring_->set(std::clamp(fraction, 0.0, 1.0), color);
    percent_->setText(dashboard::percentText(fraction));
    setTextColor(percent_, color);
    color_ = color;
    title_->setText(drive.driveLetter + ": \u2014 " + dashboard::driveName(drive));
    fileSystem_->setText(drive.fileSystem);
    fileSystem_->setVisible(!drive.fileSystem.isEmpty());
    const QColor colors[] = {color, themeSecondaryColor(palette.isDark), withOpacity(palette.textMuted, 0.6)};
    const QString values[] = {toReadableFileSize(drive.usedBytes), toReadableFileSize(drive.freeBytes),
                              toReadableFileSize(drive.totalBytes)};
    for (size_t i = 0; i < 3; ++i) {
      setStyleIfChanged(dots_[i], QString("background: %1; border-radius: 5px;").arg(cssColor(colors[i])));
      values_[i]->setText(values[i]);
      setTextColor(values_[i], i == 2 ? palette.textSecondary : colors[i]);
    }
  }
  QString percent() const { return percent_->text(); }
  QColor color() const { return color_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    Card::resizeEvent(event);
    // Narrow, the details go under the ring.
    row_->setDirection(event->size().width() < kOverviewRowWidth ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  }

 private:
  QBoxLayout* row_;
  DonutChart* ring_;
  QLabel* percent_;
  ElidedLabel* title_;
  QLabel* fileSystem_;
  std::vector<QFrame*> dots_;
  std::vector<QLabel*> values_;
  QColor color_;
};

// What cleanups have reclaimed: all time, this month with its change, last month, and the make-up.
class DashboardScreen::ReclaimedCard : public Card {
 public:
  explicit ReclaimedCard(std::function<void()> onViewActivity) : Card(QStringLiteral("reclaimedCard")) {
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
    bar_ = new StackedBar;
    column->addWidget(bar_);
  }

  void show(const ActivityStats& stats) {
    values_[0]->setText(toReadableFileSize(stats.totalBytesReclaimed));
    values_[1]->setText(toReadableFileSize(stats.bytesThisMonth));
    values_[2]->setText(toReadableFileSize(stats.bytesLastMonth));
    const std::optional<dashboard::GrowthBadge> badge = dashboard::growthBadge(stats.growthPercent);
    badge_->setVisible(badge.has_value());
    if (badge) {
      badge_->setText(badge->text);
      const AppPalette palette = paletteFor(this);
      setTextColor(badge_, badge->growing ? palette.success : palette.warning);
    }
    bar_->set(dashboard::reclaimedBarWeights(stats.categories));
    bar_->setVisible(!stats.categories.empty());
  }

  QStringList texts() const {
    QStringList texts;
    for (QLabel* value : values_) texts << value->text();
    if (badge_->isVisibleTo(this)) texts << badge_->text();
    return texts;
  }
  int segments() const { return bar_->isVisibleTo(this) ? bar_->segments() : 0; }

 private:
  std::vector<QLabel*> values_;
  QLabel* badge_ = nullptr;
  StackedBar* bar_;
};

DashboardScreen::DashboardScreen(ProviderScope& scope, AppRouter& router, QWidget* parent)
    : QWidget(parent), scope_(scope), router_(router) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  views_ = new QStackedWidget;
  views_->addWidget(buildLoadingView());
  views_->addWidget(buildErrorView());
  views_->addWidget(buildContent());
  column->addWidget(views_);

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
    if (state.stats == stats_) return;
    stats_ = state.stats;
    reclaimed_->show(stats_);
  }));
  // Colours set by refresh (usage, selection) follow a new theme through a refresh.
  followTheme(this, [this](const AppPalette&) { refresh(); });
}

DashboardScreen::~DashboardScreen() = default;

QWidget* DashboardScreen::buildLoadingView() { return new LoadingState(QStringLiteral("Detecting drives\u2026")); }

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

  auto* selector = new QFrame;
  selector_ = selector;
  selector->setObjectName("driveSelector");
  selector->setFixedWidth(kSelectorWidth);
  followThemeWithStyleSheet(selector, [](const AppPalette& palette) {
    return QString("QFrame#driveSelector { background: %1; border-right: 1px solid %2; }")
        .arg(cssColor(withOpacity(palette.surface, 0.6)), cssColor(palette.border));
  });
  auto* selectorColumn = new QVBoxLayout(selector);
  selectorColumn->setContentsMargins(16, 20, 16, 16);
  selectorColumn->setSpacing(12);
  auto* refreshButton = new IconButton(AppIcons::refresh, &AppPalette::textSecondary, QStringLiteral("Refresh drives"));
  connect(refreshButton, &QAbstractButton::clicked, this, &DashboardScreen::refreshDrives);
  selectorColumn->addWidget(new SectionHeader({.title = QStringLiteral("Drives"), .trailing = refreshButton}));
  auto* cardList = new QWidget;
  cardColumn_ = new QVBoxLayout(cardList);
  cardColumn_->setContentsMargins(0, 0, 0, 0);
  cardColumn_->setSpacing(10);
  cardColumn_->addStretch();
  QScrollArea* cardScroll = scrollingPage(cardList);
  selectorColumn->addWidget(cardScroll, 1);
  row->addWidget(selector);

  auto* main = new QWidget;
  auto* mainColumn = new QVBoxLayout(main);
  mainColumn->setContentsMargins(28, 24, 28, 28);
  mainColumn->setSpacing(20);
  mainColumn->addWidget(buildHeader());
  overview_ = new OverviewCard([this] { openAutoClean(); });
  mainColumn->addWidget(overview_);
  reclaimed_ = new ReclaimedCard([this] { router_.go(QStringLiteral("/activity")); });
  mainColumn->addWidget(reclaimed_);
  mainColumn->addWidget(buildQuickActions());
  allDrives_ = new QWidget;
  auto* allColumn = new QVBoxLayout(allDrives_);
  allColumn->setContentsMargins(0, 0, 0, 0);
  allColumn->setSpacing(10);
  allColumn->addWidget(new SectionHeader({.title = QStringLiteral("All Drives")}));
  rowColumn_ = new QVBoxLayout;
  rowColumn_->setSpacing(8);
  allColumn->addLayout(rowColumn_);
  mainColumn->addWidget(allDrives_);
  mainColumn->addStretch();
  QScrollArea* scroll = scrollingPage(main);
  row->addWidget(scroll, 1);
  return content;
}

QWidget* DashboardScreen::buildHeader() {
  // The buttons go under the greeting when there is no room beside it.
  auto* header = new QWidget;
  WrapLayout* row = WrapLayout::flow(header, 12, 12);
  greeting_ = themedLabel(dashboard::greeting(clock().now().time().hour()), 28, QFont::Bold, &AppPalette::textPrimary);
  subtitle_ = themedLabel({}, 14, QFont::Normal, &AppPalette::textSecondary);
  row->addWidget(new HeaderTitles({.title = greeting_, .subtitle = subtitle_, .lineSpacing = 4}));
  headerButtons_ = new QWidget;
  WrapLayout* buttons = WrapLayout::flow(headerButtons_, 10, 10);
  auto* autoClean = actionButton(AppIcons::sparkle, QStringLiteral("Auto Clean Drive"), true);
  connect(autoClean, &QPushButton::clicked, this, &DashboardScreen::openAutoClean);
  auto* analyze = actionButton(AppIcons::radar, QStringLiteral("Analyze Drive"), false);
  connect(analyze, &QPushButton::clicked, this, [this] { router_.go(QStringLiteral("/storage")); });
  buttons->addWidget(autoClean);
  buttons->addWidget(analyze);
  row->addWidget(headerButtons_);
  return header;
}

QWidget* DashboardScreen::buildQuickActions() {
  struct Action {
    const AppIcon& icon;
    const char* title;
    const char* subtitle;
    const char* route;
    QColor from;
    QColor to;
  };
  const Action actions[] = {
      {AppIcons::sparkle, "Auto Clean", "1-click safe drive cleanup", "/cleaner", QColor(0x10, 0xB9, 0x81),
       QColor(0x05, 0x96, 0x69)},
      {AppIcons::radar, "Analyze Storage", "Visualize what is taking space", "/storage", QColor(0x63, 0x66, 0xF1),
       QColor(0x4F, 0x46, 0xE5)},
      {AppIcons::cleaningServices, "Clean Junk", "Remove temp files & cache", "/cleaner", QColor(0x06, 0xB6, 0xD4),
       QColor(0x08, 0x91, 0xB2)},
      {AppIcons::file, "Large Files", "Find files eating disk space", "/large-files", QColor(0xF5, 0x9E, 0x0B),
       QColor(0xD9, 0x77, 0x06)},
      {AppIcons::copyAll, "Duplicates", "Detect & remove duplicates", "/duplicates", QColor(0xA8, 0x55, 0xF7),
       QColor(0x93, 0x33, 0xEA)},
  };
  auto* section = new QWidget;
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new SectionHeader({.title = QStringLiteral("Quick Actions")}));
  // The cards wrap onto further rows when the width runs out.
  auto* cards = new QWidget;
  WrapLayout* grid = WrapLayout::cells(kQuickActionMinWidth - 14, 5, cards);
  grid->setSpacing(14);
  column->addWidget(cards);
  for (const Action& action : actions) {
    auto* card = new QuickActionCard(action.icon, QString::fromLatin1(action.title), QString::fromLatin1(action.subtitle),
                                     action.from, action.to);
    card->route = QString::fromLatin1(action.route);
    const QString title = card->title();
    card->onTap = [this, title] { runQuickAction(title); };
    grid->addWidget(card);
    quickCards_.push_back(card);
  }
  return section;
}

void DashboardScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  selector_->setFixedWidth(event->size().width() < kNarrowScreenWidth ? kNarrowSelectorWidth : kSelectorWidth);
}

void DashboardScreen::showDrives(const AsyncValue<DriveList>& value) {
  if (value.hasValue()) drives_ = value.value();
  if (!value.isLoading()) refreshing_ = false;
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
  return drives_ ? withCurrentFigures(*selected_, *drives_) : *selected_;
}

void DashboardScreen::refresh() {
  if (!drives_) return;
  refreshSelector();
  refreshHeader();
  const std::optional<DriveInfo> selection = shownSelection();
  overview_->setVisible(selection.has_value());
  if (selection) overview_->show(*selection);
  reclaimed_->show(stats_);
  refreshAllDrives();
}

void DashboardScreen::refreshSelector() {
  const DriveList& drives = *drives_;
  if (cards_.size() != drives.size()) {
    for (DriveCard* card : cards_) {
      card->hide();
      card->deleteLater();
    }
    cards_.clear();
    for (size_t i = 0; i < drives.size(); ++i) {
      cards_.push_back(new DriveCard(DriveCard::Variant::selector));
      cardColumn_->insertWidget(static_cast<int>(i), cards_.back());
    }
  }
  for (size_t i = 0; i < drives.size(); ++i) {
    const DriveInfo drive = drives[i];
    cards_[i]->showDrive(drive, selected_ && *selected_ == drive);
    cards_[i]->setOnClick([this, drive] { selectDrive(drive); });
  }
}

void DashboardScreen::refreshHeader() {
  const std::optional<DriveInfo> selection = shownSelection();
  headerButtons_->setVisible(selection.has_value());
  if (!selection) {
    subtitle_->setText(QStringLiteral("Select a drive to begin"));
    return;
  }
  const QString name = selection->volumeName.isEmpty() ? QStringLiteral("Local Disk") : selection->volumeName;
  subtitle_->setText(QStringLiteral("Analyzing ") + selection->driveLetter + ": \u2014 " + name);
}

void DashboardScreen::refreshAllDrives() {
  const DriveList& drives = *drives_;
  allDrives_->setVisible(drives.size() >= 2);
  if (rows_.size() != drives.size()) {
    for (DriveCard* row : rows_) {
      row->hide();
      row->deleteLater();
    }
    rows_.clear();
    for (size_t i = 0; i < drives.size(); ++i) {
      rows_.push_back(new DriveCard(DriveCard::Variant::listRow));
      rowColumn_->addWidget(rows_.back());
    }
  }
  for (size_t i = 0; i < drives.size(); ++i) {
    const DriveInfo drive = drives[i];
    rows_[i]->showDrive(drive, selected_ && *selected_ == drive);
    rows_[i]->setOnClick([this, drive] { selectDrive(drive); });
  }
}

void DashboardScreen::selectDrive(const DriveInfo& drive) { scope_.read(selectedDriveProvider)->setState(drive); }

void DashboardScreen::refreshDrives() {
  refreshing_ = true;
  scope_.read(drivesProvider)->refresh();
}

void DashboardScreen::openAutoClean() {
  const std::optional<DriveInfo> selection = shownSelection();
  if (!selection) return;
  AutoCleanDialog::show(this, *selection, scope_, router_);
}

void DashboardScreen::runQuickAction(const QString& title) {
  for (QWidget* widget : quickCards_) {
    auto* card = static_cast<QuickActionCard*>(widget);
    if (card->title() != title) continue;
    // The one-click clean needs a drive; without one it leads to the junk cleaner instead.
    if (title == QStringLiteral("Auto Clean") && shownSelection()) {
      openAutoClean();
    } else {
      router_.go(card->route);
    }
    return;
  }
}

QString DashboardScreen::contentName() const {
  static const char* names[] = {"loading", "error", "content"};
  return QString::fromLatin1(names[views_->currentIndex()]);
}

QString DashboardScreen::errorText() const { return errorView_->message(); }
int DashboardScreen::driveCardCount() const { return static_cast<int>(cards_.size()); }

QStringList DashboardScreen::driveRowTexts() const {
  QStringList texts;
  if (!allDrives_->isVisibleTo(this)) return texts;
  for (const DriveCard* row : rows_) texts << row->statusText();
  return texts;
}

QStringList DashboardScreen::headerTexts() const { return {greeting_->text(), subtitle_->text()}; }
bool DashboardScreen::headerButtonsShown() const { return headerButtons_->isVisibleTo(this); }
bool DashboardScreen::overviewShown() const { return overview_->isVisibleTo(this); }
QString DashboardScreen::overviewPercent() const { return overview_->percent(); }
QColor DashboardScreen::overviewColor() const { return overview_->color(); }
QStringList DashboardScreen::reclaimedTexts() const { return reclaimed_->texts(); }
int DashboardScreen::reclaimedSegmentCount() const { return reclaimed_->segments(); }

}  // namespace volmera
