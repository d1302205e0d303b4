/*
 * Runs an automatic cleanup of one drive inside a modal dialog and shows how it ends. show()
 * creates and opens the dialog, then starts run() on the next event-loop turn. run() asks
 * AutoCleanService for the cleanup and feeds each progress step to onProgress, which moves the bar
 * and labels of the progress body. On completion, finish() or fail() stops the sweeping ring, and
 * showBody() cross-fades to an end body built by buildEndBody. It then reveals the footer with
 * Done, plus View Activity Log for success or files in use.
 */
#include "app/features/dashboard/auto_clean_dialog.h"

#include <QConicalGradient>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "app/core/errors/app_exception.h"
#include "app/core/extensions/file_size_extension.h"
#include "app/core/router/app_router.h"
#include "app/core/state/provider_scope.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/theme/app_palette.h"
#include "app/core/theme/theme_follower.h"
#include "app/core/utils/decimal_format.h"
#include "app/features/activity/activity_provider.h"
#include "app/features/drives/drives_provider.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/spinner.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"

namespace volmera {
namespace {

// Length of the cross-fade between bodies, and of one full turn of the ring, in milliseconds.
constexpr int kBodyFadeMs = 300;
constexpr int kRingTurnMs = 2000;

// A ring with a sweeping gradient that turns once every two seconds around the cleaning icon,
// until stopped.
class SweepRing : public QWidget {
 public:
  // The animation loops forever (loop count -1) from 0 to 360 degrees and repaints on each value
  // until stop() is called.
  explicit SweepRing(QWidget* parent = nullptr) : QWidget(parent) {
    setFixedSize(96, 96);
    turn_.setStartValue(0.0);
    turn_.setEndValue(360.0);
    turn_.setDuration(kRingTurnMs);
    turn_.setLoopCount(-1);
    connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    turn_.start();
  }
  void stop() { turn_.stop(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppPalette palette = paletteFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 96 px square is inset by 5 px to an 86 px circle, leaving room for half the 6 px pen so
    // the stroke is not clipped.
    const QRectF ring = QRectF(rect()).adjusted(5, 5, -5, -5);
    // Qt's conical gradients run counter-clockwise: mirrored stops make the sweep clockwise.
    QConicalGradient sweep(ring.center(), -turn_.currentValue().toDouble());
    // Transparent stops at both ends make the arc fade in and out rather than show a seam where
    // the gradient wraps.
    sweep.setColorAt(0.0, Qt::transparent);
    sweep.setColorAt(1.0 / 3, QColor(0x06, 0xB6, 0xD4));
    sweep.setColorAt(2.0 / 3, withOpacity(palette.success, 0.7));
    sweep.setColorAt(1.0, Qt::transparent);
    painter.setPen(QPen(QBrush(sweep), 6, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(ring);
    // The cleaning glyph is drawn at the centre, over the ring, in the success colour.
    painter.setFont(iconFont(40));
    painter.setPen(palette.success);
    painter.drawText(rect(), Qt::AlignCenter, AppIcons::cleaningServices.glyph());
  }

 private:
  QVariantAnimation turn_;
};

// A centred, wrapping themed label, used for the dialog's longer texts.
QLabel* wrappedLabel(const QString& text, int pixelSize, int weight, PaletteColor color) {
  QLabel* label = themedLabel(text, pixelSize, weight, color);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

QString seconds(std::chrono::milliseconds duration) {
  return QString::fromStdString(formatFixed(static_cast<double>(duration.count()) / 1000.0, 1));
}

}  // namespace

// Creates the dialog, opens it with the close button passed to open(), and returns it while the
// cleanup is still to start.
AutoCleanDialog* AutoCleanDialog::show(QWidget* anchor, const DriveInfo& drive, ProviderScope& scope,
                                       AppRouter& router) {
  auto* dialog = new AutoCleanDialog(anchor, drive, scope, router);
  dialog->open(dialog->close_);
  // Started once the dialog has been shown, so its first frame is the progress body.
  QTimer::singleShot(0, dialog, [dialog] { dialog->run(); });
  return dialog;
}

AutoCleanDialog::AutoCleanDialog(QWidget* anchor, const DriveInfo& drive, ProviderScope& scope, AppRouter& router)
    : ModalOverlay(anchor, 480), drive_(drive), scope_(scope), router_(router) {
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* badge = new QFrame;
  badge->setFixedSize(40, 40);
  followThemeWithStyleSheet(badge, [](const AppPalette& palette) {
    return QString("background: %1; border-radius: 10px;").arg(cssColor(palette.successSubtle));
  });
  auto* badgeRow = new QHBoxLayout(badge);
  badgeRow->setContentsMargins(0, 0, 0, 0);
  badgeRow->addWidget(new IconGlyph(AppIcons::sparkle, 22, &AppPalette::success), 0, Qt::AlignCenter);
  header->addWidget(badge);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(themedLabel(QStringLiteral("Drive Auto Clean"), 18, QFont::Bold, &AppPalette::textPrimary));
  // With an empty volume name, the drive's type label is shown instead; for example, letter C and
  // name Data read "Drive C: (Data)".
  const QString name = drive_.volumeName.isEmpty() ? drive_.typeLabel() : drive_.volumeName;
  titles->addWidget(themedLabel(QStringLiteral("Drive %1: (%2)").arg(drive_.driveLetter, name), 13, QFont::Normal,
                                &AppPalette::textSecondary));
  header->addLayout(titles, 1);
  close_ = new IconButton(AppIcons::close, &AppPalette::textSecondary, QStringLiteral("Close"));
  connect(close_, &QAbstractButton::clicked, this, &ModalOverlay::reject);
  header->addWidget(close_, 0, Qt::AlignTop);
  content()->addLayout(header);
  content()->addSpacing(16);

  // The stack starts with only the progress body; showBody adds each end body.
  bodies_ = new QStackedWidget;
  bodies_->addWidget(buildProgressBody());
  content()->addWidget(bodies_);

  footer_ = new QWidget;
  auto* footerRow = new QHBoxLayout(footer_);
  footerRow->setContentsMargins(0, 16, 0, 0);
  footerRow->addStretch();
  activity_ = new QPushButton(glyphIcon(AppIcons::history, paletteFor(this).textPrimary, 18),
                              QStringLiteral("View Activity Log"));
  done_ = new QPushButton(QStringLiteral("Done"));
  for (QPushButton* button : {activity_, done_}) {
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::PointingHandCursor);
    footerRow->addWidget(button);
  }
  // On each theme change the buttons are restyled and the history icon is made again in the new
  // text colour, since the icon was built with a fixed colour.
  followTheme(footer_, [this](const AppPalette& palette) {
    styleOutlinedButton(activity_, palette.textPrimary, palette.border);
    activity_->setIcon(glyphIcon(AppIcons::history, palette.textPrimary, 18));
    styleFilledButton(done_, palette.success);
  });
  connect(activity_, &QPushButton::clicked, this, [this] {
    // The router is taken into a local before reject(), so go() uses no member of the dialog after
    // it has closed.
    AppRouter& router = router_;
    reject();
    router.go(QStringLiteral("/activity"));
  });
  connect(done_, &QPushButton::clicked, this, &ModalOverlay::accept);
  // The footer stays hidden while the cleanup runs; showBody() reveals it.
  footer_->hide();
  content()->addWidget(footer_);
}

// Builds the progress page. message_, stepLabel_ and progress_ must exist before the closing
// onProgress call, which fills them from the current step and message.
QWidget* AutoCleanDialog::buildProgressBody() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new SweepRing, 0, Qt::AlignHCenter);
  message_ = wrappedLabel(currentMessage_, 15, QFont::DemiBold, &AppPalette::textPrimary);
  column->addWidget(message_);
  column->addWidget(wrappedLabel(
      QStringLiteral("Automatically scanning and purging safe cache, error dumps, and junk\u2026"), 13, QFont::Normal,
      &AppPalette::textSecondary));
  progress_ = new QProgressBar;
  // onProgress scales progress(step) by 1000 to fit this range, so a value of 0.25 becomes 250.
  progress_->setRange(0, 1000);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(6);
  followThemeWithStyleSheet(progress_, [](const AppPalette& palette) {
    return QString("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                   "QProgressBar::chunk { background: %2; border-radius: 3px; }")
        .arg(cssColor(palette.surfaceAlt), cssColor(palette.success));
  });
  column->addWidget(progress_);
  auto* pill = new QFrame;
  pill->setObjectName("stepPill");
  followThemeWithStyleSheet(pill, [](const AppPalette& palette) {
    return QString("QFrame#stepPill { background: %1; border-radius: 12px; }").arg(cssColor(palette.surfaceAlt));
  });
  auto* pillRow = new QHBoxLayout(pill);
  pillRow->setContentsMargins(10, 4, 12, 4);
  pillRow->setSpacing(8);
  pillRow->addWidget(new Spinner(12, &AppPalette::success));
  stepLabel_ = themedLabel(label(currentStep_), 12, QFont::Medium, &AppPalette::textSecondary);
  pillRow->addWidget(stepLabel_);
  column->addWidget(pill, 0, Qt::AlignHCenter);
  onProgress(currentStep_, currentMessage_);
  return body;
}

// Builds the page for one end state. The success page reads result_ and the error page reads
// errorText_, so finish() or fail() must set them first; the progress case yields an empty page.
QWidget* AutoCleanDialog::buildEndBody(Body body) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const auto addIcon = [column](const AppIcon& icon, PaletteColor color) {
    column->addWidget(new IconGlyph(icon, 56, color), 0, Qt::AlignHCenter);
  };
  const auto addTitle = [column](const QString& text) {
    column->addWidget(wrappedLabel(text, 18, QFont::Bold, &AppPalette::textPrimary));
  };
  const auto addText = [column](const QString& text) {
    column->addWidget(wrappedLabel(text, 13, QFont::Normal, &AppPalette::textSecondary));
  };
  // The already-clean and timed-out texts use the letter from drive_; the success text takes its
  // letter from result_.
  const QString letter = drive_.driveLetter;
  switch (body) {
    case Body::progress:
      break;
    case Body::success: {
      addIcon(AppIcons::checkCircle, &AppPalette::success);
      addTitle(QStringLiteral("Auto Clean Finished!"));
      addText(QStringLiteral("Successfully optimized Drive %1: in %2s").arg(result_->driveLetter, seconds(result_->duration)));
      auto* box = new QFrame;
      box->setObjectName("reclaimedBox");
      followThemeWithStyleSheet(box, [](const AppPalette& palette) {
        return QString("QFrame#reclaimedBox { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(cssColor(palette.successSubtle), cssColor(palette.successBorder));
      });
      auto* figures = new QHBoxLayout(box);
      figures->setContentsMargins(16, 12, 16, 12);
      const auto addFigure = [figures](const QString& caption, const QString& value) {
        auto* cell = new QVBoxLayout;
        cell->addWidget(themedLabel(caption, 12, QFont::Medium, &AppPalette::textSecondary), 0, Qt::AlignHCenter);
        cell->addWidget(themedLabel(value, 20, QFont::Bold, &AppPalette::success), 0, Qt::AlignHCenter);
        figures->addLayout(cell, 1);
      };
      addFigure(QStringLiteral("Reclaimed Space"), toReadableFileSize(result_->bytesCleaned));
      addFigure(QStringLiteral("Files Removed"), QStringLiteral("%1 items").arg(result_->itemsDeleted));
      column->addWidget(box);
      // Only a non-empty breakdown gets the cleaned-categories list: one row per item with its
      // name and size, inside a scroll area capped at 140 px.
      if (!result_->breakdown.empty()) {
        column->addWidget(themedLabel(QStringLiteral("CLEANED CATEGORIES"), 11, QFont::Bold, &AppPalette::textMuted));
        auto* rows = new QWidget;
        auto* list = new QVBoxLayout(rows);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(6);
        for (const ActivityBreakdownItem& item : result_->breakdown) {
          auto* row = new QHBoxLayout;
          row->addWidget(new IconGlyph(AppIcons::check, 16, &AppPalette::success));
          auto* name = new ElidedLabel;
          name->setText(item.categoryName);
          row->addWidget(name, 1);
          row->addWidget(themedLabel(toReadableFileSize(item.bytes), 12, QFont::Medium, &AppPalette::textSecondary));
          list->addLayout(row);
        }
        auto* scroll = new QScrollArea;
        scroll->setWidget(rows);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMaximumHeight(140);
        scroll->setStyleSheet("background: transparent;");
        column->addWidget(scroll);
      }
      break;
    }
    case Body::filesInUse:
      addIcon(AppIcons::lockClock, &AppPalette::warning);
      addTitle(QStringLiteral("Files In Use by Running Apps"));
      addText(QStringLiteral("Scanned temporary caches are currently open in active applications (such as web "
                             "browsers or background services).\n\nClose running applications and run Auto Clean "
                             "again to reclaim this storage."));
      break;
    case Body::alreadyClean:
      addIcon(AppIcons::verified, &AppPalette::accent);
      addTitle(QStringLiteral("Drive is Already Optimized! \u2728"));
      addText(QStringLiteral("No junk files, obsolete caches, or crash logs found on Drive %1:. Your drive is running "
                             "at peak cleanliness!")
                  .arg(letter));
      break;
    case Body::timedOut:
      addIcon(AppIcons::history, &AppPalette::warning);
      addTitle(QStringLiteral("Drive Did Not Answer in Time"));
      addText(QStringLiteral("Drive %1: took too long to answer, so it is not known what was cleaned. Wait a moment "
                             "and run Auto Clean again.")
                  .arg(letter));
      break;
    case Body::error:
      addIcon(AppIcons::errorOutline, &AppPalette::danger);
      addTitle(QStringLiteral("Auto Clean Encountered an Error"));
      // Without an error text, the generic message is shown.
      addText(errorText_.value_or(QStringLiteral("Unknown error occurred.")));
      break;
  }
  return page;
}

// Starts the cleanup for this drive, with both callbacks tied to the dialog's liveness token. An
// error ends in fail() with its description after "Auto Clean failed: ", and a value goes to
// finish().
void AutoCleanDialog::run() {
  const LivenessToken alive = liveness_.token();
  AutoCleanService::instance()
      .performAutoClean(drive_.driveLetter,
                        bindToLife(alive, [this](AutoCleanStep step, const QString& message) { onProgress(step, message); }))
      .onComplete(bindToLife(alive, [this](const Future<AutoCleanResult>& done) {
        if (done.hasError()) {
          fail(QStringLiteral("Auto Clean failed: ") + QString::fromStdString(describeError(done.error())));
        } else {
          finish(done.value());
        }
      }));
}

// Keeps the latest step and message so the progress body can be filled from them, then updates the
// message, step label and bar; for example, a progress(step) of 0.5 sets the bar to 500 of 1000.
void AutoCleanDialog::onProgress(AutoCleanStep step, const QString& message) {
  currentStep_ = step;
  currentMessage_ = message;
  message_->setText(message);
  stepLabel_->setText(label(step));
  progress_->setValue(static_cast<int>(progress(step) * 1000));
}

// The result is stored first because buildEndBody reads it. A timed-out run shows its body without
// reloading activity or drives. Otherwise both providers are invalidated, and the body is chosen
// with alreadyClean ahead of filesLocked, then success.
void AutoCleanDialog::finish(const AutoCleanResult& result) {
  result_ = result;
  // Only the progress body at index 0 holds the ring; stopping it ends the endless animation.
  if (auto* ring = bodies_->widget(0)->findChild<SweepRing*>()) ring->stop();
  if (result.timedOut) {
    showBody(Body::timedOut);
    return;
  }
  scope_.invalidate(activityProvider);
  scope_.invalidate(drivesProvider);
  showBody(result.alreadyClean ? Body::alreadyClean : result.filesLocked ? Body::filesInUse : Body::success);
}

// Stores the text for the error body and stops the ring before switching, as finish() does.
void AutoCleanDialog::fail(const QString& text) {
  errorText_ = text;
  if (auto* ring = bodies_->widget(0)->findChild<SweepRing*>()) ring->stop();
  showBody(Body::error);
}

// Replaces the shown body with a fresh end page using a cross-fade, then shows the footer: View
// Activity Log appears only for success or files in use, and focus goes to Done.
void AutoCleanDialog::showBody(Body body) {
  body_ = body;
  // Jumping to the end stops that animation, so its finished handler runs before any new effects
  // are set.
  if (bodyFade_) bodyFade_->setCurrentTime(bodyFade_->totalDuration());  // a change still under way ends first
  QWidget* old = bodies_->currentWidget();
  QWidget* page = buildEndBody(body);
  bodies_->addWidget(page);
  // Both bodies show while they change: the old one fades out as the new one fades in above it.
  auto* stack = static_cast<QStackedLayout*>(bodies_->layout());
  stack->setStackingMode(QStackedLayout::StackAll);
  // Earlier end pages stay in the stack but are hidden, so StackAll shows only the two bodies
  // being faded.
  for (int i = 0; i < bodies_->count(); ++i) {
    if (bodies_->widget(i) != old && bodies_->widget(i) != page) bodies_->widget(i)->hide();
  }
  bodies_->setCurrentWidget(page);
  auto* fades = new QParallelAnimationGroup(this);
  // Each widget gets its own opacity effect, and the group owns each animation, so the animations
  // run and are freed together.
  const auto fade = [fades](QWidget* widget, double from, double to) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(from);
    widget->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", fades);
    animation->setDuration(kBodyFadeMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    fades->addAnimation(animation);
  };
  fade(page, 0.0, 1.0);
  // old is null only if the stack had no current page.
  if (old != nullptr) fade(old, 1.0, 0.0);
  // The effects go once the change is over: an opacity effect would keep painting through an
  // off-screen pixmap.
  connect(fades, &QAbstractAnimation::finished, this, [stack, old = QPointer<QWidget>(old), page = QPointer<QWidget>(page)] {
    stack->setStackingMode(QStackedLayout::StackOne);
    for (QWidget* widget : {old.data(), page.data()}) {
      if (widget != nullptr) widget->setGraphicsEffect(nullptr);
    }
  });
  bodyFade_ = fades;
  fades->start(QAbstractAnimation::DeleteWhenStopped);
  activity_->setVisible(body == Body::success || body == Body::filesInUse);
  footer_->show();
  done_->setFocus();
}

// Collects the visible, non-empty texts of the dialog's card. Icon glyph labels are skipped, and
// elided labels are listed after the plain labels.
QStringList AutoCleanDialog::visibleTexts() const {
  QStringList texts;
  for (const QLabel* label : card()->findChildren<QLabel*>()) {
    if (label->isVisibleTo(card()) && !label->text().isEmpty() && !qobject_cast<const IconGlyph*>(label)) {
      texts << label->text();
    }
  }
  for (const ElidedLabel* label : card()->findChildren<ElidedLabel*>()) {
    if (label->isVisibleTo(card())) texts << label->text();
  }
  return texts;
}

}  // namespace volmera
