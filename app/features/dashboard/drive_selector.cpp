/*
 * Builds the dashboard's drive column as a fixed-width frame: a themed background with a right
 * border, a "Drives" header whose refresh button calls `onRefresh`, and a scrolling list whose
 * cards a DriveCardColumn owns and refills. showDrives and cardCount only pass through to that
 * column. fitScreenWidth switches the frame between its two fixed widths.
 */
#include "app/features/dashboard/drive_selector.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/theme/theme_follower.h"
#include "app/features/dashboard/drive_card.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/scrolling_page.h"
#include "app/widgets/section_header.h"
#include "app/widgets/style_sheets.h"

namespace volmera {

namespace {

constexpr int kSelectorWidth = 280;
// Below this width of the screen the drive column narrows to make room for the rest.
constexpr int kNarrowScreenWidth = 900;
constexpr int kNarrowSelectorWidth = 200;

}  // namespace

DriveSelector::DriveSelector(std::function<void(const DriveInfo&)> onSelect, std::function<void()> onRefresh,
                             QWidget* parent)
    : QFrame(parent) {
  setObjectName("driveSelector");
  setFixedWidth(kSelectorWidth);
  // The style sheet is rebuilt from each palette the theme hands over, so the surface tint and
  // border colour follow theme changes.
  followThemeWithStyleSheet(this, [](const AppPalette& palette) {
    return QString("QFrame#driveSelector { background: %1; border-right: 1px solid %2; }")
        .arg(cssColor(withOpacity(palette.surface, 0.6)), cssColor(palette.border));
  });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 20, 16, 16);
  column->setSpacing(12);
  auto* refreshButton = new IconButton(AppIcons::refresh, &AppPalette::textSecondary, QStringLiteral("Refresh drives"));
  connect(refreshButton, &QAbstractButton::clicked, this, [onRefresh] { onRefresh(); });
  column->addWidget(new SectionHeader({.title = QStringLiteral("Drives"), .trailing = refreshButton}));
  auto* cardList = new QWidget;
  auto* cardColumn = new QVBoxLayout(cardList);
  cardColumn->setContentsMargins(0, 0, 0, 0);
  cardColumn->setSpacing(10);
  // A trailing stretch takes the spare height, so a short list of cards stays at the top instead
  // of spreading out.
  cardColumn->addStretch();
  cards_ = std::make_unique<DriveCardColumn>(DriveCard::Variant::selector, cardColumn, std::move(onSelect));
  // Stretch factor 1 gives the scrolling list all the height the header leaves.
  column->addWidget(scrollingPage(cardList), 1);
}

DriveSelector::~DriveSelector() = default;

void DriveSelector::showDrives(const DriveList& drives, const std::optional<DriveInfo>& selected) {
  cards_->showDrives(drives, selected);
}

int DriveSelector::cardCount() const { return static_cast<int>(cards_->cards().size()); }

void DriveSelector::fitScreenWidth(int screenWidth) {
  // Example: a screen 850 wide is under 900, so the column takes 200; at 900 or wider it keeps
  // 280.
  setFixedWidth(screenWidth < kNarrowScreenWidth ? kNarrowSelectorWidth : kSelectorWidth);
}

}  // namespace volmera
