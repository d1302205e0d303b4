#include "app/features/monitor/monitor_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "app/core/constants/app_icons.h"
#include "app/core/extensions/file_size_extension.h"
#include "app/core/router/app_router.h"
#include "app/core/state/provider_scope.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/theme/theme_follower.h"
#include "app/core/utils/decimal_format.h"
#include "app/features/monitor/monitor_rules.h"
#include "app/features/monitor/telemetry_chart.h"
#include "app/widgets/app_divider.h"
#include "app/widgets/chips.h"
#include "app/widgets/header_titles.h"
#include "app/widgets/fill_bar.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/scrolling_page.h"
#include "app/widgets/spinner.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {
namespace {

// A summary card this wide shows its title beside its widest status ("No Battery (Desktop PC)").
constexpr int kLeastCardWidth = 330;

QString fixed1(double value) { return QString::fromStdString(formatFixed(value, 1)); }

// A label for outside or changing text: never read as markup.
QLabel* plainLabel(int pixelSize, int weight, QWidget* parent = nullptr) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(uiFont(pixelSize, weight));
  return label;
}

// A small rounded tag: text (and an optional icon) in `color` on a tint of it.
void stylePill(QLabel* pill, const QColor& color, const QColor& fill, const QColor& border) {
  setStyleIfChanged(pill, QString("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 10px;"
                                  " padding: 2px 8px; }")
                              .arg(cssColor(color), cssColor(fill), cssColor(border)));
}

void tintedPill(QLabel* pill, const QColor& color) {
  stylePill(pill, color, withOpacity(color, 0.12), withOpacity(color, 0.4));
}

QString cardSheet(const QString& name, const AppPalette& palette, const QColor& border) {
  return QString("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
      .arg(name, cssColor(palette.surface), cssColor(border));
}

QFrame* card(const QString& name) {
  auto* frame = new QFrame;
  frame->setObjectName(name);
  followThemeWithStyleSheet(frame, [name](const AppPalette& palette) { return cardSheet(name, palette, palette.border); });
  return frame;
}

QLabel* heading(const QString& text) { return themedLabel(text, 15, 600, &AppPalette::textPrimary); }

}  // namespace

namespace monitor_parts {

// "LIVE" pulsing in green while polling runs, a still amber "PAUSED" while it does not.
class LivePulseBadge : public QWidget {
 public:
  LivePulseBadge() {
    setFixedSize(76, 24);
    // One loop is the 1,400 ms swell and the same way back.
    pulse_.setStartValue(0.0);
    pulse_.setEndValue(1.0);
    pulse_.setDuration(2800);
    pulse_.setLoopCount(-1);
    QObject::connect(&pulse_, &QVariantAnimation::valueChanged, this, [this] {
      if (!paused_) update();
    });
    pulse_.start();
  }
  void setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    update();
  }
  bool paused() const { return paused_; }
  QString text() const { return paused_ ? QStringLiteral("PAUSED") : QStringLiteral("LIVE"); }

  // The pulse's value, 0.4 to 1.0, eased in and out.
  double value() const {
    const double t = pulse_.currentValue().toDouble();
    const double there = t < 0.5 ? t * 2 : (1 - t) * 2;
    return 0.4 + 0.6 * QEasingCurve(QEasingCurve::InOutSine).valueForProgress(there);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppPalette palette = paletteFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double v = value();
    QColor text, fill, frame, dot;
    if (paused_) {
      text = dot = palette.warning;
      fill = palette.warningSubtle;
      frame = palette.warningBorder;
    } else {
      text = palette.success;
      fill = withOpacity(palette.successSubtle, 0.7 * v);
      frame = withOpacity(palette.successBorder, v);
      dot = palette.success;
    }
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(frame, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const QPointF centre(13, height() / 2.0);
    painter.setPen(Qt::NoPen);
    if (!paused_) {
      painter.setBrush(withOpacity(palette.success, 0.6 * v));
      painter.drawEllipse(centre, 5.5, 5.5);
    }
    painter.setBrush(dot);
    painter.drawEllipse(centre, 3.5, 3.5);
    painter.setPen(text);
    painter.setFont(uiFont(11, 700));
    painter.drawText(QRectF(22, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, this->text());
  }

 private:
  QVariantAnimation pulse_;
  bool paused_ = false;
};

// A label in a 190-pixel column, the value beside it, wrapping.
class SpecRow : public QWidget {
 public:
  explicit SpecRow(const QString& label) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    auto* name = themedLabel(label, 13, 400, &AppPalette::textSecondary);
    name->setFixedWidth(190);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    value_ = plainLabel(13, 600);
    value_->setWordWrap(true);
    followThemeWithStyleSheet(value_, [](const AppPalette& palette) {
      return "color: " + cssColor(palette.textPrimary) + "; background: transparent;";
    });
    row->addWidget(name);
    row->addWidget(value_, 1);
  }
  void setValue(const QString& value) { value_->setText(value); }
  QString value() const { return value_->text(); }

 private:
  QLabel* value_;
};

// A small framed tag with an icon and a text in one colour.
class StatusTag : public QFrame {
 public:
  StatusTag(const AppIcon& icon, PaletteColor color) : icon_(icon), color_(color) {
    setObjectName("statusTag");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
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
  AppIcon icon_;
  PaletteColor color_;
  QLabel* text_;
};

// One summary card: icon, title, status pill, big value, subtitle, then a chart or a footer.
class HeroMetricCard : public QFrame {
 public:
  HeroMetricCard(const QString& title, const AppIcon& icon, bool withChart) {
    setObjectName("heroCard");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    iconBox_ = new QLabel;
    iconBox_->setFont(iconFont(18));
    iconBox_->setText(icon.glyph());
    iconBox_->setFixedSize(32, 32);
    iconBox_->setAlignment(Qt::AlignCenter);
    top->addWidget(iconBox_);
    // The title gives way first when four cards share a narrow window: it is cut, never the row.
    title_ = new ElidedLabel;
    title_->setFont(uiFont(13, 600));
    title_->setColor(&AppPalette::textSecondary);
    title_->setText(title);
    title_->setToolTip(title);
    top->addWidget(title_, 1);
    status_ = plainLabel(11, 600);
    top->addWidget(status_);
    column->addLayout(top);
    value_ = plainLabel(26, 700);
    column->addWidget(value_);
    subtitle_ = new ElidedLabel;
    subtitle_->setColor(&AppPalette::textSecondary);
    column->addWidget(subtitle_);
    if (withChart) {
      chart_ = new TelemetrySparklineChart(38);
      column->addWidget(chart_);
    }
    footer_ = new QVBoxLayout;
    footer_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(footer_);
    column->addStretch(1);
  }

  void setFooter(QWidget* footer) { footer_->addWidget(footer); }
  void setIcon(const AppIcon& icon) { iconBox_->setText(icon.glyph()); }
  QString value() const { return value_->text(); }
  QString status() const { return status_->text(); }
  QString subtitle() const { return subtitle_->text(); }
  QColor color() const { return color_; }
  TelemetrySparklineChart* chart() const { return chart_; }

  void show(const AppPalette& palette, const QString& value, const QString& subtitle, const QString& status,
            const QColor& color, MetricHistory history = {}, std::optional<double> top = std::nullopt) {
    color_ = color;
    value_->setText(value);
    subtitle_->setText(subtitle);
    status_->setText(status);
    setStyleIfChanged(this, cardSheet("heroCard", palette, palette.border));
    setStyleIfChanged(iconBox_, QString("color: %1; background: %2; border-radius: 8px;")
                                    .arg(cssColor(color), cssColor(withOpacity(color, 0.14))));
    setTextColor(value_, palette.textPrimary);
    tintedPill(status_, color);
    if (chart_) chart_->setData(std::move(history), {.lineColor = color, .fillColor = color, .maxValue = top});
  }

 private:
  QLabel* iconBox_;
  ElidedLabel* title_;
  QLabel* status_;
  QLabel* value_;
  ElidedLabel* subtitle_;
  TelemetrySparklineChart* chart_ = nullptr;
  QVBoxLayout* footer_;
  QColor color_;
};

// One network interface: icon, alias (or type), status pill, description; addresses at the right.
class AdapterRow : public QFrame {
 public:
  AdapterRow() {
    setObjectName("adapterRow");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    icon_ = new QLabel;
    icon_->setFont(iconFont(20));
    icon_->setFixedSize(36, 36);
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    title_ = plainLabel(13, 600);
    status_ = plainLabel(11, 600);
    titleLine->addWidget(title_);
    titleLine->addWidget(status_);
    titleLine->addStretch(1);
    names->addLayout(titleLine);
    description_ = new ElidedLabel;
    description_->setColor(&AppPalette::textSecondary);
    names->addWidget(description_);
    row->addLayout(names, 1);
    auto* facts = new QVBoxLayout;
    facts->setSpacing(2);
    ip_ = plainLabel(12, 400);
    link_ = plainLabel(12, 400);
    mac_ = plainLabel(12, 400);
    for (QLabel* fact : {ip_, link_, mac_}) {
      fact->setAlignment(Qt::AlignRight);
      facts->addWidget(fact);
    }
    row->addLayout(facts);
  }

  void show(const NetworkAdapterInfo& adapter, const AppPalette& palette) {
    const bool connected = adapter.isConnected();
    const QColor color = connected ? palette.success : palette.textSecondary;
    icon_->setText((adapter.type == QStringLiteral("Wi-Fi") ? AppIcons::wifi : AppIcons::lan).glyph());
    setStyleIfChanged(icon_, QString("color: %1; background: %2; border-radius: 8px;")
                                 .arg(cssColor(color), cssColor(connected ? withOpacity(palette.success, 0.12)
                                                                           : palette.surfaceAlt)));
    title_->setText(adapter.alias.isEmpty() ? adapter.type : adapter.alias);
    setTextColor(title_, palette.textPrimary);
    status_->setText(adapter.status);
    tintedPill(status_, color);
    description_->setText(adapter.name);
    ip_->setVisible(!adapter.ipv4.isEmpty());
    ip_->setText("IP: " + adapter.ipv4);
    link_->setText("Link Speed: " + adapter.formattedLinkSpeed());
    mac_->setVisible(!adapter.mac.isEmpty());
    mac_->setText("MAC: " + adapter.mac);
    for (QLabel* fact : {ip_, link_, mac_}) setTextColor(fact, palette.textSecondary);
    setStyleIfChanged(this, cardSheet("adapterRow", palette, palette.border));
  }

  QString title() const { return title_->text(); }
  bool showsIp() const { return !ip_->isHidden(); }

 private:
  QLabel* icon_;
  QLabel* title_;
  QLabel* status_;
  ElidedLabel* description_;
  QLabel* ip_;
  QLabel* link_;
  QLabel* mac_;
};

}  // namespace monitor_parts

using namespace monitor_parts;

MonitorScreen::MonitorScreen(ProviderScope& scope, AppRouter& router, QWidget* parent)
    : QWidget(parent), scope_(scope), router_(router) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(28, 24, 28, 24);
  column->setSpacing(18);
  column->addWidget(buildHeader());
  column->addWidget(buildCards());
  column->addWidget(buildTabs());
  column->addStretch(1);
  page_ = scrollingPage(content);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(page_);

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

QWidget* MonitorScreen::buildHeader() {
  // The controls go under the titles when there is no room beside them.
  auto* header = new QWidget;
  WrapLayout* flow = WrapLayout::flow(header, 10, 12);
  badge_ = new LivePulseBadge;
  auto* subtitle = themedLabel("Continuous telemetry for CPU, Memory, Battery, Network, and Storage Drives", 13, 400,
                               &AppPalette::textSecondary);
  subtitle->setWordWrap(true);
  flow->addWidget(new HeaderTitles(
      {.title = titleLine(themedLabel("Real-time System Monitor", 24, 700, &AppPalette::textPrimary), badge_, 12),
       .subtitle = subtitle,
       .lineSpacing = 4}));

  auto* controls = new QWidget;
  auto* row = new QHBoxLayout(controls);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  flow->addWidget(controls);

  uptime_ = new StatChip(AppIcons::schedule);
  row->addWidget(uptime_);

  intervalMenu_ = new QToolButton;
  intervalMenu_->setPopupMode(QToolButton::InstantPopup);
  intervalMenu_->setCursor(Qt::PointingHandCursor);
  intervalMenu_->setToolTip("Polling interval");
  auto* menu = new QMenu(intervalMenu_);
  for (int seconds : {1, 2, 5}) {
    menu->addAction(QString("%1 sec poll").arg(seconds), this, [this, seconds] {
      monitor_->setRefreshInterval(std::chrono::seconds(seconds));
    });
  }
  intervalMenu_->setMenu(menu);
  followThemeWithStyleSheet(intervalMenu_, [](const AppPalette& palette) {
    return outlinedButtonStyle(palette.textPrimary, palette.border, 6, 12).replace("QPushButton", "QToolButton") +
           " QToolButton::menu-indicator { image: none; width: 0; }";
  });
  row->addWidget(intervalMenu_);

  pauseButton_ = new IconButton(AppIcons::pause, &AppPalette::accent, "Pause monitoring", 20);
  resumeButton_ = new IconButton(AppIcons::playArrow, &AppPalette::warning, "Resume live monitoring", 20);
  for (IconButton* button : {pauseButton_, resumeButton_}) {
    connect(button, &QToolButton::clicked, this, [this] { monitor_->togglePause(); });
    row->addWidget(button);
  }
  resumeButton_->hide();
  refreshButton_ = new IconButton(AppIcons::refresh, &AppPalette::textSecondary, "Refresh all metrics now", 20);
  connect(refreshButton_, &QToolButton::clicked, this, [this] { refreshNow(); });
  row->addWidget(refreshButton_);
  return header;
}

QWidget* MonitorScreen::buildCards() {
  // Four cards to a row where each has room for its title beside its status, else two, else one.
  auto* cards = new QWidget;
  WrapLayout* row = WrapLayout::cells(kLeastCardWidth, 4, cards);
  row->setEvenRows(true);
  row->setSpacing(16);
  cpuCard_ = new HeroMetricCard("CPU Utilization", AppIcons::memory, true);
  ramCard_ = new HeroMetricCard("Memory (RAM)", AppIcons::developerBoard, true);
  powerCard_ = new HeroMetricCard("Power & Battery", AppIcons::power, false);
  networkCard_ = new HeroMetricCard("Network Activity", AppIcons::wifi, true);

  batteryFooter_ = new QWidget;
  auto* battery = new QVBoxLayout(batteryFooter_);
  battery->setContentsMargins(0, 6, 0, 0);
  battery->setSpacing(4);
  powerBar_ = new FillBar(6);
  battery->addWidget(powerBar_);
  powerSourceText_ = plainLabel(11, 400);
  battery->addWidget(powerSourceText_);
  powerCard_->setFooter(batteryFooter_);

  mainsFooter_ = new QFrame;
  mainsFooter_->setObjectName("mainsChip");
  auto* mains = new QHBoxLayout(mainsFooter_);
  mains->setContentsMargins(8, 4, 8, 4);
  mains->setSpacing(6);
  mains->addWidget(new IconGlyph(AppIcons::checkCircle, 14, &AppPalette::success));
  mains->addWidget(themedLabel("Direct Wall Power Supply", 11, 600, &AppPalette::success));
  mains->addStretch(1);
  followThemeWithStyleSheet(mainsFooter_, [](const AppPalette& palette) {
    return QString("QFrame#mainsChip { background: %1; border-radius: 6px; }").arg(cssColor(palette.successSubtle));
  });
  powerCard_->setFooter(mainsFooter_);

  for (HeroMetricCard* heroCard : {cpuCard_, ramCard_, powerCard_, networkCard_}) row->addWidget(heroCard);
  return cards;
}

QWidget* MonitorScreen::buildTabs() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  tabBar_ = new QTabBar;
  tabBar_->setExpanding(false);
  tabBar_->setDrawBase(false);
  for (const char* name : {"Storage Drives", "CPU & RAM Deep Dive", "Network Interfaces", "Battery & Power",
                           "OS & System Specs"}) {
    tabBar_->addTab(QString::fromUtf8(name).replace("&", "&&"));  // "&" alone marks a shortcut key
  }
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
  tabStack_->setFixedHeight(kTabContentHeight);

  auto* drives = new QWidget;
  driveList_ = new QVBoxLayout(drives);
  driveList_->setContentsMargins(0, 16, 4, 16);
  driveList_->setSpacing(12);
  for (QWidget* tab : {drives, buildCpuRamTab(), buildNetworkTab(), buildBatteryTab(), buildOsTab()}) {
    QScrollArea* page = scrollingPage(tab);
    tabPages_.push_back(page);
    tabStack_->addWidget(page);
  }
  connect(tabBar_, &QTabBar::currentChanged, tabStack_, &QStackedWidget::setCurrentIndex);
  column->addWidget(tabStack_);
  return box;
}

namespace {

// A panel of rows: a card with a heading over `rows`.
QFrame* panel(const QString& name, const QString& title, const std::vector<SpecRow*>& rows, QVBoxLayout** body) {
  QFrame* frame = card(name);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(18, 16, 18, 16);
  column->setSpacing(4);
  column->addWidget(heading(title));
  for (SpecRow* row : rows) column->addWidget(row);
  if (body) *body = column;
  return frame;
}

std::vector<SpecRow*> specRows(std::initializer_list<const char*> labels) {
  std::vector<SpecRow*> rows;
  for (const char* label : labels) rows.push_back(new SpecRow(QString::fromUtf8(label)));
  return rows;
}

}  // namespace

QWidget* MonitorScreen::buildCpuRamTab() {
  auto* tab = new QWidget;
  auto* row = new QHBoxLayout(tab);
  row->setContentsMargins(0, 16, 4, 16);
  row->setSpacing(16);
  cpuRows_ = specRows({"Model / Brand", "Logical Processors", "Active Processes", "Active Threads", "System Uptime"});
  QVBoxLayout* cpuBody = nullptr;
  QFrame* cpu = panel("cpuPanel", "Central Processing Unit (CPU)", cpuRows_, &cpuBody);
  cpuBody->addSpacing(8);
  cpuBody->addWidget(themedLabel("Live CPU Load History (Last 30s)", 12, 500, &AppPalette::textMuted));
  cpuChart_ = new TelemetrySparklineChart(70);
  cpuBody->addWidget(cpuChart_);
  cpuBody->addStretch(1);

  ramRows_ = specRows({"Total Installed RAM", "In-Use Physical RAM", "Available Physical RAM",
                       "Total Pagefile (Commit Limit)", "Committed Pagefile In-Use"});
  QVBoxLayout* ramBody = nullptr;
  QFrame* ram = panel("ramPanel", "Memory (RAM) & Paging Pools", ramRows_, &ramBody);
  ramBody->addSpacing(8);
  ramBody->addWidget(themedLabel("Live Memory Load History (Last 30s)", 12, 500, &AppPalette::textMuted));
  ramChart_ = new TelemetrySparklineChart(70);
  ramBody->addWidget(ramChart_);
  ramBody->addStretch(1);
  row->addWidget(cpu, 1, Qt::AlignTop);
  row->addWidget(ram, 1, Qt::AlignTop);
  return tab;
}

QWidget* MonitorScreen::buildNetworkTab() {
  auto* tab = new QWidget;
  auto* column = new QVBoxLayout(tab);
  column->setContentsMargins(0, 16, 4, 16);
  column->setSpacing(12);
  auto* rates = new QHBoxLayout;
  rates->setSpacing(16);
  auto ratePanel = [](const QString& name, const AppIcon& arrow, PaletteColor color, QLabel** rate,
                      TelemetrySparklineChart** chart) {
    QFrame* frame = card(name);
    auto* body = new QVBoxLayout(frame);
    body->setContentsMargins(18, 14, 18, 14);
    auto* line = new QHBoxLayout;
    *rate = plainLabel(15, 600);
    line->addWidget(*rate);
    line->addStretch(1);
    line->addWidget(new IconGlyph(arrow, 18, color));
    body->addLayout(line);
    *chart = new TelemetrySparklineChart(60);
    body->addWidget(*chart);
    return frame;
  };
  rates->addWidget(ratePanel("downloadPanel", AppIcons::arrowDownward, &AppPalette::success, &downloadRate_,
                             &downloadChart_), 1);
  rates->addWidget(ratePanel("uploadPanel", AppIcons::arrowUpward, &AppPalette::accent, &uploadRate_, &uploadChart_), 1);
  column->addLayout(rates);
  adapterHeading_ = plainLabel(15, 600);
  column->addWidget(adapterHeading_);
  noAdapters_ = themedLabel("No active network adapters found", 13, 400, &AppPalette::textSecondary);
  column->addWidget(noAdapters_);
  adapterList_ = new QVBoxLayout;
  adapterList_->setSpacing(8);
  column->addLayout(adapterList_);
  column->addStretch(1);
  return tab;
}

QWidget* MonitorScreen::buildBatteryTab() {
  auto* tab = new QWidget;
  auto* column = new QVBoxLayout(tab);
  column->setContentsMargins(0, 16, 4, 16);
  column->setSpacing(12);

  withBattery_ = new QWidget;
  auto* battery = new QVBoxLayout(withBattery_);
  battery->setContentsMargins(0, 0, 0, 0);
  battery->addWidget(heading("Battery Health & Power Diagnostics"));
  batteryRows_ = specRows({"Power Source", "Estimated Runtime Remaining", "Windows Battery Saver Mode"});
  QVBoxLayout* body = nullptr;
  QFrame* level = panel("batteryPanel", "Current Battery Level", {}, &body);
  auto* levelLine = new QHBoxLayout;
  batteryLevel_ = plainLabel(34, 700);
  levelLine->addWidget(batteryLevel_);
  levelLine->addStretch(1);
  batteryChip_ = new QFrame;
  batteryChip_->setObjectName("batteryChip");
  auto* chipLine = new QHBoxLayout(batteryChip_);
  chipLine->setContentsMargins(8, 3, 10, 3);
  chipLine->setSpacing(4);
  batteryChipIcon_ = new IconGlyph(AppIcons::batteryStd, 14, &AppPalette::textSecondary);
  batteryChipText_ = plainLabel(12, 600);
  chipLine->addWidget(batteryChipIcon_);
  chipLine->addWidget(batteryChipText_);
  levelLine->addWidget(batteryChip_);
  body->addLayout(levelLine);
  batteryBar_ = new FillBar(10);
  body->addWidget(batteryBar_);
  body->addSpacing(8);
  for (SpecRow* row : batteryRows_) body->addWidget(row);
  battery->addWidget(level);
  column->addWidget(withBattery_);

  withoutBattery_ = new QWidget;
  auto* mains = new QVBoxLayout(withoutBattery_);
  mains->setContentsMargins(0, 0, 0, 0);
  mains->addWidget(heading("AC Desktop Power System"));
  QVBoxLayout* mainsBody = nullptr;
  QFrame* mainsPanel = panel("mainsPanel", "Continuous Mains Power Connected", {}, &mainsBody);
  QLabel* text = themedLabel("This workstation operates on AC power without a battery. Power throttling is disabled for "
                             "maximum hardware throughput.",
                             13, 400, &AppPalette::textSecondary);
  text->setWordWrap(true);
  mainsBody->addWidget(text);
  mains->addWidget(mainsPanel);
  column->addWidget(withoutBattery_);
  column->addStretch(1);
  return tab;
}

QWidget* MonitorScreen::buildOsTab() {
  auto* tab = new QWidget;
  auto* column = new QVBoxLayout(tab);
  column->setContentsMargins(0, 16, 4, 16);
  osRows_ = specRows({"Operating System", "OS Version / Release", "OS Build Number", "System Architecture",
                      "Computer Hostname", "Current User Account", "Processor Model", "Total System Uptime"});
  column->addWidget(panel("osPanel", "Operating System & Host Machine", osRows_, nullptr));
  column->addStretch(1);
  return tab;
}

void MonitorScreen::showState(const SystemMonitorState& state) {
  state_ = state;
  render();
}

void MonitorScreen::refreshNow() {
  monitor_->fetchMetrics();
  scope_.invalidate(drivesProvider);
}

void MonitorScreen::render() {
  if (!monitor_) return;  // still being built
  const AppPalette palette = paletteFor(this);
  badge_->setPaused(state_.isPaused);
  uptime_->setText("Uptime: " + state_.current.cpu.formattedUptime());
  intervalMenu_->setText(QString("%1 sec poll").arg(state_.refreshInterval.count() / 1000));
  pauseButton_->setVisible(!state_.isPaused);
  resumeButton_->setVisible(state_.isPaused);
  renderCards(palette);
  renderCpuRam(palette);
  renderNetwork(palette);
  renderBattery(palette);
  renderOs();
}

void MonitorScreen::renderCards(const AppPalette& palette) {
  const SystemMetrics& m = state_.current;
  const double cpu = m.cpu.usagePercent;
  cpuCard_->show(palette, fixed1(cpu) + "%",
                 QString("%1 Logical Cores • %2 Procs").arg(m.cpu.logicalCores).arg(m.cpu.processCount),
                 cpuStatusLabel(cpu), palette.*cpuColor(cpu), state_.cpuHistory, 100.0);
  const RamMetrics& ram = m.memory;
  ramCard_->show(palette, fixed1(ram.usagePercent) + "%",
                 toReadableFileSize(ram.usedPhysicalBytes) + " of " + toReadableFileSize(ram.totalPhysicalBytes),
                 toReadableFileSize(ram.freePhysicalBytes) + " Free", palette.*ramColor(ram.usagePercent),
                 state_.ramHistory, 100.0);

  const BatteryMetrics& battery = m.battery;
  const PowerLook look = powerLook(battery);
  const QColor powerColor = palette.*look.color;
  powerCard_->setIcon(look.icon);
  if (battery.hasBattery) {
    powerCard_->show(palette, QString("%1%").arg(shownCharge(battery)),
                     battery.isCharging ? QStringLiteral("Plugged in (Charging)") : battery.formattedRemainingTime(),
                     battery.batteryStatus, powerColor);
  } else {
    powerCard_->show(palette, "AC Powered", "Desktop / Continuous Mains", battery.batteryStatus, powerColor);
  }
  batteryFooter_->setVisible(battery.hasBattery);
  mainsFooter_->setVisible(!battery.hasBattery);
  powerBar_->set(chargeFraction(battery), powerColor);
  powerSourceText_->setText(battery.powerSource);
  setTextColor(powerSourceText_, palette.textSecondary);

  const NetworkMetrics& net = m.network;
  networkCard_->show(palette, net.formattedDownloadSpeed(),
                     "↑ " + net.formattedUploadSpeed() + " • ↓ " + net.formattedDownloadSpeed(), "Live Stream",
                     palette.accent, state_.downloadSpeedHistory);
}

void MonitorScreen::renderCpuRam(const AppPalette& palette) {
  const CpuMetrics& cpu = state_.current.cpu;
  const QString cpuValues[] = {cpu.brandName, QString("%1 Cores").arg(cpu.logicalCores),
                               QString::number(cpu.processCount), QString::number(cpu.threadCount),
                               cpu.formattedUptime()};
  for (size_t i = 0; i < cpuRows_.size(); ++i) cpuRows_[i]->setValue(cpuValues[i]);
  cpuChart_->setData(state_.cpuHistory,
                     {.lineColor = palette.accent, .fillColor = palette.accent, .maxValue = 100.0, .showGrid = true});

  const RamMetrics& ram = state_.current.memory;
  const QString ramValues[] = {toReadableFileSize(ram.totalPhysicalBytes),
                               toReadableFileSize(ram.usedPhysicalBytes) + " (" + fixed1(ram.usagePercent) + "%)",
                               toReadableFileSize(ram.freePhysicalBytes), toReadableFileSize(ram.totalPageFileBytes),
                               toReadableFileSize(ram.usedPageFileBytes)};
  for (size_t i = 0; i < ramRows_.size(); ++i) ramRows_[i]->setValue(ramValues[i]);
  ramChart_->setData(state_.ramHistory,
                     {.lineColor = palette.warning, .fillColor = palette.warning, .maxValue = 100.0, .showGrid = true});
}

void MonitorScreen::renderNetwork(const AppPalette& palette) {
  const NetworkMetrics& net = state_.current.network;
  downloadRate_->setText("Download Rate: " + net.formattedDownloadSpeed());
  uploadRate_->setText("Upload Rate: " + net.formattedUploadSpeed());
  for (QLabel* rate : {downloadRate_, uploadRate_, adapterHeading_}) setTextColor(rate, palette.textPrimary);
  downloadChart_->setData(state_.downloadSpeedHistory,
                          {.lineColor = palette.success, .fillColor = palette.success, .showGrid = true});
  uploadChart_->setData(state_.uploadSpeedHistory,
                        {.lineColor = palette.accent, .fillColor = palette.accent, .showGrid = true});
  adapterHeading_->setText(QString("Active Network Interfaces (%1)").arg(net.adapters.size()));
  noAdapters_->setVisible(net.adapters.empty());
  // Rows are kept and refilled; only a change in the number of adapters adds or drops one.
  while (adapterRows_.size() > net.adapters.size()) {
    delete adapterRows_.back();
    adapterRows_.pop_back();
  }
  while (adapterRows_.size() < net.adapters.size()) {
    adapterRows_.push_back(new AdapterRow);
    adapterList_->addWidget(adapterRows_.back());
  }
  for (size_t i = 0; i < net.adapters.size(); ++i) adapterRows_[i]->show(net.adapters[i], palette);
}

void MonitorScreen::renderBattery(const AppPalette& palette) {
  const BatteryMetrics& battery = state_.current.battery;
  withBattery_->setVisible(battery.hasBattery);
  withoutBattery_->setVisible(!battery.hasBattery);
  if (!battery.hasBattery) return;
  batteryLevel_->setText(QString("%1%").arg(shownCharge(battery)));
  setTextColor(batteryLevel_, palette.textPrimary);
  batteryChipIcon_->setIcon(battery.isCharging ? AppIcons::bolt : AppIcons::batteryStd);
  batteryChipIcon_->setColor(battery.isCharging ? &AppPalette::success : &AppPalette::textSecondary);
  batteryChipText_->setText(battery.batteryStatus);
  const QColor chipText = battery.isCharging ? palette.success : palette.textSecondary;
  setTextColor(batteryChipText_, chipText);
  setStyleIfChanged(batteryChip_, QString("QFrame#batteryChip { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                      .arg(cssColor(battery.isCharging ? palette.successSubtle : palette.surfaceAlt),
                                           cssColor(battery.isCharging ? palette.successBorder : palette.border)));
  batteryBar_->set(chargeFraction(battery), palette.*chargeBarColor(battery));
  batteryRows_[0]->setValue(battery.powerSource);
  batteryRows_[1]->setValue(battery.formattedRemainingTime());
  batteryRows_[2]->setValue(battery.isBatterySaver ? QStringLiteral("Active (Engaged)")
                                                   : QStringLiteral("Off (Standard Performance)"));
}

void MonitorScreen::renderOs() {
  const OsMetrics& os = state_.current.os;
  const QString values[] = {os.osName,       os.osVersion, os.buildNumber, os.architecture, os.computerName,
                            os.userName,     state_.current.cpu.brandName, state_.current.cpu.formattedUptime()};
  for (size_t i = 0; i < osRows_.size(); ++i) osRows_[i]->setValue(values[i]);
  osRows_[1]->setVisible(!os.osVersion.isEmpty());
  osRows_[2]->setVisible(!os.buildNumber.isEmpty());
}

namespace {

// One drive of the storage tab: title, facts, usage, "Analyze", bar and tags.
QFrame* driveCard(const DriveInfo& drive, const AppPalette& palette, std::function<void()> analyze) {
  const double usage = driveUsage(drive);
  const bool critical = isDriveCritical(drive);
  auto* frame = new QFrame;
  frame->setObjectName("driveCard");
  frame->setStyleSheet(cardSheet("driveCard", palette, critical ? withOpacity(palette.warning, 0.5) : palette.border));
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(18, 14, 18, 14);
  column->setSpacing(10);

  auto* top = new QHBoxLayout;
  top->setSpacing(12);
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

  auto* analyzeButton = new QPushButton(glyphIcon(AppIcons::search, palette.accent, 16), "Analyze");
  analyzeButton->setCursor(Qt::PointingHandCursor);
  analyzeButton->setFocusPolicy(Qt::TabFocus);
  analyzeButton->setStyleSheet(outlinedButtonStyle(palette.accent, palette.border, 6, 12));
  QObject::connect(analyzeButton, &QPushButton::clicked, frame, std::move(analyze));
  top->addWidget(analyzeButton);
  column->addLayout(top);

  auto* bar = new FillBar(8);
  bar->set(usage, critical ? palette.warning : palette.accent);
  column->addWidget(bar);

  auto* tags = new QHBoxLayout;
  tags->setSpacing(8);
  auto* healthy = new StatusTag(AppIcons::checkCircle, &AppPalette::success);
  healthy->setText("Status: Healthy");
  auto* usedTag = new StatusTag(AppIcons::pieChart, &AppPalette::accent);
  usedTag->setText("Used: " + toReadableFileSize(drive.usedBytes));
  auto* freeTag = new StatusTag(AppIcons::storage, &AppPalette::textSecondary);
  freeTag->setText("Free: " + toReadableFileSize(drive.freeBytes));
  for (StatusTag* tag : {healthy, usedTag, freeTag}) tags->addWidget(tag);
  tags->addStretch(1);
  column->addLayout(tags);
  return frame;
}

}  // namespace

void MonitorScreen::renderDrives() {
  if (!driveList_) return;
  // The drive list changes seldom (a refresh, a cleanup), so its cards are made afresh then.
  while (QLayoutItem* item = driveList_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const AppPalette palette = paletteFor(this);
  const DriveList* drives = drives_.valueOrNull();
  if (drives_.hasError() && !drives) {
    QLabel* error = plainLabel(13, 500);
    error->setText("Error loading drives: " + QString::fromStdString(drives_.errorMessage()));
    error->setWordWrap(true);
    setTextColor(error, palette.danger);
    driveList_->addWidget(error, 0, Qt::AlignCenter);
  } else if (!drives) {
    driveList_->addWidget(new Spinner(32, &AppPalette::accent), 0, Qt::AlignCenter);
  } else if (drives->empty()) {
    driveList_->addWidget(themedLabel("No storage drives detected", 13, 400, &AppPalette::textSecondary), 0,
                          Qt::AlignCenter);
  } else {
    for (const DriveInfo& drive : *drives) {
      driveList_->addWidget(driveCard(drive, palette, [this] { router_.go(QStringLiteral("/storage")); }));
    }
  }
  driveList_->addStretch(1);
}

}  // namespace volmera
