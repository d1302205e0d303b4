/*
 * Builds the two bodies the search screen shows in place of the hit list: one while a search runs,
 * one when it found nothing. Each is a column centred between two stretches. The buttons only call
 * the functions given to the constructor, and the show methods only change text.
 */
#include "app/features/search/search_outcome_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSizePolicy>
#include <QVBoxLayout>

#include "app/widgets/buttons.h"
#include "app/widgets/spinner.h"
#include "app/widgets/state_views.h"
#include "app/widgets/themed_label.h"

namespace volmera {

SearchProgressView::SearchProgressView(std::function<void()> onCancel, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setSpacing(8);
  column->addStretch();
  auto* loading = new LoadingState(QStringLiteral("Searching files at warp speed..."));
  // The Maximum vertical policy keeps the loading view at its own height, so the stretches centre
  // it together with the detail line and the button.
  loading->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  column->addWidget(loading);
  // The detail line stays empty until showFolder is first called.
  detail_ = themedLabel({}, 12, QFont::Normal, &AppPalette::textMuted);
  detail_->setAlignment(Qt::AlignCenter);
  detail_->setWordWrap(true);
  column->addWidget(detail_);
  column->addSpacing(8);
  auto* cancel = new SecondaryButton(QStringLiteral("Cancel Search"), AppIcons::stop, &AppPalette::danger);
  cancel->setObjectName("cancelSearch");
  // onCancel is captured by value and called on each click; the view itself does not stop
  // anything.
  connect(cancel, &QPushButton::clicked, this, [onCancel] { onCancel(); });
  column->addWidget(cancel, 0, Qt::AlignHCenter);
  column->addStretch();
}

void SearchProgressView::showFolder(const QString& folder) {
  detail_->setText(QStringLiteral("Traversing directories on ") + folder);
}

QString SearchProgressView::detail() const { return detail_->text(); }

SearchNoResultsView::SearchNoResultsView(std::function<void()> onSearchRoot, std::function<void()> onClearFilters,
                                         QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setSpacing(8);
  column->addStretch();
  // The message is filled in later by showSearch.
  noResults_ = new EmptyState({.icon = AppIcons::search, .title = QStringLiteral("No matching files found")});
  noResults_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  column->addWidget(noResults_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch();
  searchRoot_ = new SecondaryButton(QStringLiteral("Search Root C:\\"), AppIcons::storage);
  searchRoot_->setObjectName("searchRoot");
  connect(searchRoot_, &QPushButton::clicked, this, [onSearchRoot] { onSearchRoot(); });
  buttons->addWidget(searchRoot_);
  clearAllFilters_ = new PrimaryButton(QStringLiteral("Clear All Filters"), AppIcons::refresh);
  clearAllFilters_->setObjectName("clearAllFilters");
  connect(clearAllFilters_, &QPushButton::clicked, this, [onClearFilters] { onClearFilters(); });
  buttons->addWidget(clearAllFilters_);
  buttons->addStretch();
  column->addLayout(buttons);
  column->addStretch();
}

void SearchNoResultsView::showSearch(const QString& query, const QString& folder) {
  noResults_->setMessage(query.isEmpty() ? QStringLiteral("No files match the specified filters in ") + folder
                                         : QStringLiteral("No files matching \"") + query +
                                               QStringLiteral("\" were found in ") + folder);
}

QString SearchNoResultsView::message() const { return noResults_->message(); }

}  // namespace volmera
