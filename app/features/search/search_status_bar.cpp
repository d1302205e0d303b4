/*
 * Draws the search status band. With a selection it shows the selection's count and size and the
 * recycle, copy and clear buttons; without one it shows how many hits the list shows, their total
 * size and the search time, and a select-all toggle sits at the right. The screen passes its
 * callbacks in at construction and calls showState with the controller state and the hits it shows
 * after each change, and text() reads whichever label is up. styleAsBand gives this band and the
 * screen's top band the themed surface background and bottom border.
 */
#include "app/features/search/search_status_bar.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/theme/theme_follower.h"
#include "app/widgets/buttons.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {

void styleAsBand(QFrame* frame, const QString& objectName) {
  frame->setObjectName(objectName);
  // The object name is the style sheet's selector, so the style applies to this frame only and not
  // to frames inside it; it is rebuilt on each theme change.
  followThemeWithStyleSheet(frame, [objectName](const AppPalette& palette) {
    return QString("QFrame#%1 { background: %2; border: none; border-bottom: 1px solid %3; }")
        .arg(objectName, cssColor(palette.surface), cssColor(palette.border));
  });
}

SearchStatusBar::SearchStatusBar(Actions actions, QWidget* parent) : QFrame(parent) {
  styleAsBand(this, QStringLiteral("searchStatus"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(24, 8, 24, 8);
  row->setSpacing(10);

  // The count and its buttons go on to a second line where a narrow window has no room for all.
  selectionPart_ = new QWidget;
  WrapLayout* selectionRow = WrapLayout::flow(selectionPart_, 8, 6);
  selectionText_ = themedLabel({}, 13, QFont::DemiBold, &AppPalette::accent);
  selectionRow->addWidget(selectionText_);
  recycleSelected_ = new PrimaryButton(QStringLiteral("Recycle Selected"), AppIcons::deleteIcon, &AppPalette::danger);
  recycleSelected_->setPadding(6, 12);
  // Each callback is copied out of `actions` into its own lambda, so the buttons do not depend on
  // `actions` after the constructor returns.
  connect(recycleSelected_, &QPushButton::clicked, this, [act = actions.recycleSelected] { act(); });
  selectionRow->addWidget(recycleSelected_);
  auto* copyPathsButton = new SecondaryButton(QStringLiteral("Copy Paths"), AppIcons::contentCopy);
  copyPaths_ = copyPathsButton;
  copyPathsButton->setPadding(6, 12);
  connect(copyPaths_, &QPushButton::clicked, this, [act = actions.copyPaths] { act(); });
  selectionRow->addWidget(copyPaths_);
  auto* clearSelectionButton = new SecondaryButton(QStringLiteral("Clear Selection"));
  clearSelection_ = clearSelectionButton;
  clearSelectionButton->setPadding(6, 12);
  connect(clearSelection_, &QPushButton::clicked, this, [act = actions.clearSelection] { act(); });
  selectionRow->addWidget(clearSelection_);
  row->addWidget(selectionPart_);

  foundPart_ = new QWidget;
  auto* foundRow = new QHBoxLayout(foundPart_);
  foundRow->setContentsMargins(0, 0, 0, 0);
  foundRow->setSpacing(6);
  foundRow->addWidget(new IconGlyph(AppIcons::checkCircle, 16, &AppPalette::success));
  foundText_ = themedLabel({}, 13, QFont::Medium, &AppPalette::textSecondary);
  foundRow->addWidget(foundText_);
  row->addWidget(foundPart_);
  row->addStretch();

  auto* selectAllButton = new SecondaryButton(QStringLiteral("Select All"));
  selectAll_ = selectAllButton;
  selectAll_->setObjectName("selectAll");
  selectAllButton->setPadding(6, 12);
  connect(selectAll_, &QPushButton::clicked, this, [act = actions.selectAll] { act(); });
  row->addWidget(selectAll_);
}

void SearchStatusBar::showState(const SearchState& state, const std::vector<DiskSearchResult>& shown) {
  // Before the first search the bar is hidden while no hits are shown. After a search it stays
  // visible, so hits that are all filtered out read "Found 0 matches".
  setVisible(!shown.empty() || state.hasSearched);
  const bool anySelected = !state.selectedPaths.empty();
  selectionPart_->setVisible(anySelected);
  foundPart_->setVisible(!anySelected);
  // While the selection is on its way to the Recycle Bin it cannot be sent again.
  recycleSelected_->setEnabled(!state.isRecycling);
  recycleSelected_->setBusy(state.isRecycling);
  // The selection text counts and sizes every selected hit, including hidden ones.
  if (anySelected) {
    selectionText_->setText(QString::number(state.selectedPaths.size()) + QStringLiteral(" items selected (") +
                            toReadableFileSize(state.selectedSizeBytes()) + QStringLiteral(")"));
  } else {
    // The total comes from the shown hits, so it follows the filters rather than the raw results.
    int64_t total = 0;
    for (const DiskSearchResult& hit : shown) total += hit.sizeBytes;
    foundText_->setText(QStringLiteral("Found ") + QString::number(shown.size()) + QStringLiteral(" matches (") +
                        toReadableFileSize(total) + QStringLiteral(") in ") + QString::number(state.searchDurationMs) +
                        QStringLiteral("ms"));
  }
  // With no hits shown there is nothing to select, so the toggle is hidden.
  selectAll_->setVisible(!shown.empty());
  // Only the counts are compared: hidden selected hits count too.
  selectAll_->setText(state.selectedPaths.size() == shown.size() ? QStringLiteral("Deselect All")
                                                                 : QStringLiteral("Select All"));
}

QString SearchStatusBar::text() const {
  // Reads the label that is in use, judged against this bar, so the result holds even while the
  // bar itself is hidden.
  return selectionPart_->isVisibleTo(this) ? selectionText_->text() : foundText_->text();
}

}  // namespace volmera
