/*
 * Builds the monitor's header and the `LivePulseBadge` that sits beside the title. The badge runs
 * one endless 0→1 animation from construction onward. While live, each frame repaints the pill
 * with opacities scaled by the eased pulse; while paused, it ignores frames and draws fixed amber
 * colours. The header's buttons only call the `Actions` callbacks. It changes nothing itself until
 * `showState` brings the new state: badge mode, uptime text, interval label, and which of pause or
 * resume is visible.
 */
#include "app/features/monitor/monitor_header.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QStaticText>
#include <QToolButton>
#include <QVariantAnimation>

#include "app/core/theme/app_fonts.h"
#include "app/core/theme/theme_follower.h"
#include "app/widgets/chips.h"
#include "app/core/theme/focus_mark.h"
#include "app/widgets/header_titles.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {

namespace monitor_parts {

// "LIVE" pulsing in green while polling runs, a still amber "PAUSED" while it does not.
class LivePulseBadge : public QWidget {
 public:
  // The size is fixed at 76×24, wide enough for either word beside the dot.
  LivePulseBadge() {
    setFixedSize(76, 24);
    label_.setTextFormat(Qt::PlainText);
    // One loop is the 1,400 ms swell and the same way back.
    pulse_.setStartValue(0.0);
    pulse_.setEndValue(1.0);
    pulse_.setDuration(2800);
    // With a loop count of -1 the animation never stops. Pausing only stops the repaints, and the
    // animation keeps running.
    pulse_.setLoopCount(-1);
    QObject::connect(&pulse_, &QVariantAnimation::valueChanged, this, [this] {
      // While paused, frames are ignored, so the badge stays still.
      if (!paused_) update();
    });
    pulse_.start();
  }
  void setPaused(bool paused) {
    // Setting the same mode again does not repaint.
    if (paused == paused_) return;
    paused_ = paused;
    update();
  }
  QString text() const { return paused_ ? QStringLiteral("PAUSED") : QStringLiteral("LIVE"); }

  // The pulse's value, 0.4 to 1.0, eased in and out.
  double value() const {
    // The 0→1 run becomes a triangle, 0→1→0, then is eased and mapped into 0.4..1.0. For example,
    // t=0.25 gives there=0.5, InOutSine gives 0.5, and the value is 0.4+0.3=0.7. At t=0 it is 0.4
    // and at t=0.5 it is 1.0.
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
    // Paused colours are constant. Live fill and frame opacities scale with `v`, so the pill
    // swells and fades.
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
    // Moving in half a pixel keeps the 1 px border inside the widget and on the pixel grid.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(frame, 1));
    painter.setBrush(fill);
    // A radius of half the height gives fully round ends.
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    // The dot's centre is 13 px from the left and vertically centred; the word starts at x=22,
    // clear of the halo.
    const QPointF centre(13, height() / 2.0);
    painter.setPen(Qt::NoPen);
    if (!paused_) {
      // The halo has radius 5.5 and sits under the 3.5 dot; its alpha runs from 0.24 to 0.6 with
      // the pulse.
      painter.setBrush(withOpacity(palette.success, 0.6 * v));
      painter.drawEllipse(centre, 5.5, 5.5);
    }
    painter.setBrush(dot);
    painter.drawEllipse(centre, 3.5, 3.5);
    // The pill repaints at every frame of its pulse: its word is laid out once, not at each frame.
    if (label_.text() != this->text()) {
      label_.setText(this->text());
      label_.prepare(QTransform(), font_);
    }
    painter.setPen(text);
    painter.setFont(font_);
    // The word is vertically centred from its prepared height.
    painter.drawStaticText(QPointF(22, (height() - label_.size().height()) / 2), label_);
  }

 private:
  QVariantAnimation pulse_;
  bool paused_ = false;
  // One font for the word, which `label_` is prepared with.
  const QFont font_ = uiFont(11, 700);
  QStaticText label_;
};

}  // namespace monitor_parts

using monitor_parts::LivePulseBadge;

MonitorHeader::MonitorHeader(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
  // A flow layout puts the controls beside the titles when they fit, and under them when they do
  // not.
  WrapLayout* flow = WrapLayout::flow(this, 10, 12);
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
  // Each entry passes its whole number of seconds to `setInterval`; the button's own text is set
  // later by `showState`.
  for (int seconds : {1, 2, 5}) {
    menu->addAction(QString("%1 sec poll").arg(seconds), this,
                    [this, seconds] { actions_.setInterval(std::chrono::seconds(seconds)); });
  }
  intervalMenu_->setMenu(menu);
  // The outlined style is written for `QPushButton`, so its selector is rewritten for the tool
  // button, and the menu arrow is removed.
  followTheme(intervalMenu_, [menuButton = intervalMenu_](const AppPalette& palette) {
    setStyleIfChanged(menuButton,
                      outlinedButtonStyle(palette.textPrimary, palette.border, 6, 12).replace("QPushButton", "QToolButton") +
                          " QToolButton::menu-indicator { image: none; width: 0; }");
    markFocusOf(menuButton, palette.textPrimary);
  });
  row->addWidget(intervalMenu_);

  pauseButton_ = new IconButton(AppIcons::pause, &AppPalette::accent, "Pause monitoring", 20);
  resumeButton_ = new IconButton(AppIcons::playArrow, &AppPalette::warning, "Resume live monitoring", 20);
  // Both buttons toggle the pause. `showState` keeps exactly one visible, and resume starts hidden
  // so that pause shows before the first state arrives.
  for (IconButton* button : {pauseButton_, resumeButton_}) {
    connect(button, &QToolButton::clicked, this, [this] { actions_.togglePause(); });
    row->addWidget(button);
  }
  resumeButton_->hide();
  refreshButton_ = new IconButton(AppIcons::refresh, &AppPalette::textSecondary, "Refresh all metrics now", 20);
  connect(refreshButton_, &QToolButton::clicked, this, [this] { actions_.refresh(); });
  row->addWidget(refreshButton_);
}

void MonitorHeader::showState(const SystemMonitorState& state) {
  badge_->setPaused(state.isPaused);
  uptime_->setText("Uptime: " + state.current.cpu.formattedUptime());
  // The interval's count is divided by 1000, which treats it as milliseconds. This is integer
  // division, so 2000 gives "2 sec poll".
  intervalMenu_->setText(QString("%1 sec poll").arg(state.refreshInterval.count() / 1000));
  pauseButton_->setVisible(!state.isPaused);
  resumeButton_->setVisible(state.isPaused);
}

}  // namespace volmera
