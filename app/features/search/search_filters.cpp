/*
 * Builds the search screen's category chips and its filter panel, both tied to a shared
 * `SearchNotifier`. Input flows one way: a chip click or a combo box's `activated` signal calls a
 * setter on the notifier. The notifier's state comes back through `showState`, which sets each
 * control's checked state or current index. Both widgets convert between list positions and enum
 * values directly, so every preset list must be in enum order.
 */
#include "app/features/search/search_filters.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

#include "app/core/theme/theme_follower.h"
#include "app/features/search/search_hit_delegate.h"
#include "app/widgets/buttons.h"
#include "app/widgets/chips.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {
namespace {

QComboBox* presetBox() {
  auto* box = new QComboBox;
  // `StrongFocus` lets the box take focus from both Tab and a click.
  box->setFocusPolicy(Qt::StrongFocus);
  // The box widens to its longest label, so no preset text is cut.
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return box;
}

QWidget* labelled(const QString& text, QWidget* control) {
  auto* pair = new QWidget;
  auto* row = new QHBoxLayout(pair);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  // The caption is its own label, placed 6 pixels left of the control.
  row->addWidget(themedLabel(text, 13, QFont::Medium, &AppPalette::textSecondary));
  row->addWidget(control);
  return pair;
}

}  // namespace

SearchCategoryChips::SearchCategoryChips(std::shared_ptr<SearchNotifier> search, QWidget* parent) : QWidget(parent) {
  WrapLayout* row = WrapLayout::flow(this, 8, 8);
  // Chips are built in `kSearchCategories` order; `chip()` and `showState` index `chips_` by enum
  // value, so the two orders must match.
  for (SearchCategory category : kSearchCategories) {
    auto* chip = new ChoiceChip(label(category));
    // Each chip's object name is `category_` followed by its label, so it can be found by name.
    chip->setObjectName(QStringLiteral("category_") + label(category));
    connect(chip, &QPushButton::clicked, this, [search, category] { search->setCategory(category); });
    row->addWidget(chip);
    chips_.push_back(chip);
  }
}

void SearchCategoryChips::showState(const SearchState& state) {
  for (size_t i = 0; i < chips_.size(); ++i) {
    const bool chosen = kSearchCategories[i] == state.selectedCategory;
    chips_[i]->setChecked(chosen);
    // The palette is read on every call, so a theme change shows at the next state update.
    const QColor iconColor = chosen ? QColor(Qt::white) : paletteFor(this).textSecondary;
    chips_[i]->setIcon(glyphIcon(lookOf(kSearchCategories[i]).chipIcon, iconColor, 16));
  }
}

SearchFilterPanel::SearchFilterPanel(std::shared_ptr<SearchNotifier> search, QWidget* parent) : QFrame(parent) {
  setObjectName("filterPanel");
  followThemeWithStyleSheet(this, [](const AppPalette& palette) {
    return QString("QFrame#filterPanel { background: %1; border: 1px solid %2; border-radius: 10px; }")
        .arg(cssColor(palette.surfaceAlt), cssColor(palette.border));
  });
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 8, 14, 8);
  row->setSpacing(18);
  sizeBox_ = presetBox();
  for (SearchSizePreset preset : kSearchSizePresets) sizeBox_->addItem(label(preset));
  // Qt emits `activated` only when the user makes a choice, not on `setCurrentIndex`, so
  // `showState` does not call the setters again.
  connect(sizeBox_, &QComboBox::activated, this,
          [search](int index) { search->setSizePreset(kSearchSizePresets.at(static_cast<size_t>(index))); });
  row->addWidget(labelled(QStringLiteral("Size: "), sizeBox_));
  dateBox_ = presetBox();
  for (SearchDatePreset preset : kSearchDatePresets) dateBox_->addItem(label(preset));
  connect(dateBox_, &QComboBox::activated, this,
          [search](int index) { search->setDatePreset(kSearchDatePresets.at(static_cast<size_t>(index))); });
  row->addWidget(labelled(QStringLiteral("Modified: "), dateBox_));
  sortBox_ = presetBox();
  for (SearchSort sort : kSearchSorts) sortBox_->addItem(label(sort));
  connect(sortBox_, &QComboBox::activated, this,
          [search](int index) { search->setSortBy(kSearchSorts.at(static_cast<size_t>(index))); });
  row->addWidget(labelled(QStringLiteral("Sort: "), sortBox_));
  row->addStretch();
  reset_ = new SecondaryButton(QStringLiteral("Reset Filters"), AppIcons::refresh);
  reset_->setObjectName("resetFilters");
  connect(reset_, &QPushButton::clicked, this, [search] {
    // Each of the four fields is reset by its own setter call, in this order, so the notifier
    // receives four separate updates.
    search->setCategory(SearchCategory::all);
    search->setSizePreset(SearchSizePreset::any);
    search->setDatePreset(SearchDatePreset::any);
    search->setSortBy(SearchSort::nameAsc);
  });
  row->addWidget(reset_);
  // The panel starts hidden.
  hide();
}

void SearchFilterPanel::showState(const SearchState& state) {
  // The enum's int value is used as the row index; this holds because the boxes were filled in
  // list order.
  sizeBox_->setCurrentIndex(static_cast<int>(state.sizePreset));
  dateBox_->setCurrentIndex(static_cast<int>(state.datePreset));
  sortBox_->setCurrentIndex(static_cast<int>(state.sortBy));
}

}  // namespace volmera
