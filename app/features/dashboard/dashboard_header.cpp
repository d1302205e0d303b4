/*
 * Builds the header as a wrapping row of the greeting and subtitle, then a nested wrapping row of
 * the two action buttons, which forward clicks to the callbacks given at construction. The
 * greeting is taken once from the clock's hour when the header is built. After that, showSelection
 * only rewrites the subtitle and shows or hides the buttons.
 */
#include "app/features/dashboard/dashboard_header.h"

#include <QLabel>
#include <QPushButton>

#include "app/core/state/clock.h"
#include "app/features/dashboard/dashboard_rules.h"
#include "app/widgets/buttons.h"
#include "app/widgets/header_titles.h"
#include "app/widgets/themed_label.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {

// Green takes the palette's success colour and otherwise its accent; the second padding value is
// fixed at 14, while callers pick the first (8 by default).
PrimaryButton* actionButton(const AppIcon& icon, const QString& text, bool green, int paddingY) {
  auto* button = new PrimaryButton(text, icon, green ? &AppPalette::success : &AppPalette::accent);
  button->setPadding(paddingY, 14);
  return button;
}

DashboardHeader::DashboardHeader(std::function<void()> onAutoClean, std::function<void()> onAnalyze, QWidget* parent)
    : QWidget(parent) {
  WrapLayout* row = WrapLayout::flow(this, 12, 12);
  greeting_ = themedLabel(dashboard::greeting(clock().now().time().hour()), 28, QFont::Bold, &AppPalette::textPrimary);
  subtitle_ = themedLabel({}, 14, QFont::Normal, &AppPalette::textSecondary);
  row->addWidget(new HeaderTitles({.title = greeting_, .subtitle = subtitle_, .lineSpacing = 4}));
  buttons_ = new QWidget;
  WrapLayout* buttons = WrapLayout::flow(buttons_, 10, 10);
  auto* autoClean = actionButton(AppIcons::sparkle, QStringLiteral("Auto Clean Drive"), true);
  connect(autoClean, &QPushButton::clicked, this, [onAutoClean] { onAutoClean(); });
  auto* analyze = actionButton(AppIcons::radar, QStringLiteral("Analyze Drive"), false);
  connect(analyze, &QPushButton::clicked, this, [onAnalyze] { onAnalyze(); });
  buttons->addWidget(autoClean);
  buttons->addWidget(analyze);
  row->addWidget(buttons_);
}

void DashboardHeader::showSelection(const std::optional<DriveInfo>& selection) {
  // Both buttons act on the chosen drive, so their row is hidden whenever there is no selection,
  // and the subtitle asks for one instead.
  buttons_->setVisible(selection.has_value());
  if (!selection) {
    subtitle_->setText(QStringLiteral("Select a drive to begin"));
    return;
  }
  // An unnamed volume reads as "Local Disk": drive letter C with no name gives "Analyzing C: —
  // Local Disk".
  const QString name = selection->volumeName.isEmpty() ? QStringLiteral("Local Disk") : selection->volumeName;
  subtitle_->setText(QStringLiteral("Analyzing ") + selection->driveLetter + ": \u2014 " + name);
}

QStringList DashboardHeader::texts() const { return {greeting_->text(), subtitle_->text()}; }

}  // namespace volmera
