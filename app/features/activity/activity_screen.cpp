/*
 * Shows the activity page: a stack holding a loading view at index 0 and a scrolling page at index
 * 1 with the header, the month metrics, the composition card, the filter bar, the timeline and an
 * empty-state card. The screen reads the provider's state once and then watches it. Every state
 * goes through showState, which syncs the filter controls, rebuilds the timeline rows, gives their
 * looks to TimelineDelegate and their records to shownRecords_, and then sizes the timeline to its
 * rows. Filter controls only send setters to the provider, and the resulting state comes back
 * through the same path. A clicked or activated tile opens a details dialog built from
 * shownRecords_ by its row key.
 */
#include "app/features/activity/activity_screen.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/state/clock.h"
#include "app/core/state/provider_scope.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/utils/date_format.h"
#include "app/features/activity/activity_stats_sections.h"
#include "app/widgets/app_divider.h"
#include "app/widgets/buttons.h"
#include "app/widgets/card.h"
#include "app/widgets/chips.h"
#include "app/widgets/header_titles.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/row_list.h"
#include "app/widgets/scrolling_page.h"
#include "app/widgets/search_field.h"
#include "app/widgets/state_views.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {
namespace {

// The row heights are shared by heightOf and fitTimeline. The heading draws its line in its bottom
// 32 pixels, which leaves the top 20 as the gap between days.
constexpr int kDayHeadingHeight = 52;
constexpr int kTileHeight = 68;
constexpr int kCardRadius = 12;
constexpr int kPageMargin = 24;

// The local calendar date from the app clock, used for the day-heading titles and for the month
// statistics.
QDate today() { return clock().now().toLocalTime().date(); }

const ListRow& rowOf(const QModelIndex& index) { return RowListDelegate::rowOf(index); }

// A rounded pill with `text` in `color` on `fill`, its right edge at `right`; returns its left.
int drawPill(QPainter& painter, int right, int centerY, const QString& text, const QFont& font, const QColor& color,
             const QColor& fill) {
  // 8 pixels of padding each side of the text, inside a fixed 20-pixel-high pill centred on
  // centerY.
  const int width = QFontMetrics(font).horizontalAdvance(text) + 16;
  const QRectF pill(right - width, centerY - 10, width, 20);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(pill, 6, 6);
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(pill, Qt::AlignCenter, text);
  return static_cast<int>(pill.left());
}

void drawText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, const QColor& color,
              int alignment) {
  // Callers compute widths that can drop to zero or below when space runs out; such a rect draws
  // nothing.
  if (rect.width() <= 0) return;
  painter.setFont(font);
  painter.setPen(color);
  // Always one line, cut with an ellipsis to the rect's width.
  painter.drawText(rect, alignment | Qt::TextSingleLine, QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width()));
}

}  // namespace

// Paints the timeline: a day's heading over a card of its records, one tile per record with
// its category's icon and colour, its figures at the right.
class TimelineDelegate : public RowListDelegate {
 public:
  explicit TimelineDelegate(QObject* parent) : RowListDelegate(parent) {}

  // Replaces all looks at once. They must come from the same timelineRows call as the rows, or the
  // keys no longer match.
  void setLooks(QHash<QString, activity::TimelineLook> looks) { looks_ = std::move(looks); }

  // fitTimeline adds up these same heights, so the list's fixed height and the painted rows agree.
  int heightOf(const ListRow& row) const override { return row.isHeading ? kDayHeadingHeight : kTileHeight; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const ListRow& row = rowOf(index);
    const AppPalette palette = AppPalette::of(option.widget);
    // Saved and restored around both branches, so pens, fonts and clips set while painting one row
    // do not leak into the next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (row.isHeading) {
      paintHeading(*painter, option.rect, row, palette);
    } else {
      // value() on a missing key gives a default look: category other, not a cleanup, and neither
      // first nor last of the day.
      paintTile(*painter, option, row, looks_.value(row.key), palette);
    }
    painter->restore();
  }

 private:
  static void paintHeading(QPainter& painter, const QRect& rect, const ListRow& row, const AppPalette& palette) {
    // The line sits low in the row: the gap above it parts the day from the one before.
    const QRect line(rect.left() + 4, rect.bottom() - 32, rect.width() - 8, 28);
    // The vertical centre of the line, where the freed pill is centred.
    const int mid = line.center().y();
    painter.setFont(iconFont(16));
    painter.setPen(palette.textSecondary);
    painter.drawText(QRect(line.left(), line.top(), 18, line.height()), Qt::AlignCenter, AppIcons::calendarToday.glyph());
    int right = line.right();
    const QFont countFont = uiFont(12, QFont::Medium);
    // The count text is right-aligned at the line's right edge. The extra pixel of width keeps the
    // exactly measured text from being elided.
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(row.trailing);
    drawText(painter, QRect(right - countWidth, line.top(), countWidth + 1, line.height()), row.trailing, countFont,
             palette.textMuted, Qt::AlignRight | Qt::AlignVCenter);
    // The space left of the counts, less a 10-pixel gap, is where the badge or title ends.
    right -= countWidth + 10;
    if (row.badge) {
      // drawPill returns the pill's left edge; 10 more pixels separate it from the title.
      right = drawPill(painter, right, mid, row.badge->text, uiFont(11, QFont::Bold), palette.success,
                       palette.successSubtle) - 10;
    }
    // 26 skips the 18-pixel calendar glyph cell plus a gap.
    const int left = line.left() + 26;
    // If the counts and badge use up the line, right - left drops to zero or below and the title
    // is skipped.
    drawText(painter, QRect(left, line.top(), right - left, line.height()), row.title, uiFont(14, QFont::Bold),
             palette.textPrimary, Qt::AlignLeft | Qt::AlignVCenter);
  }

  static void paintTile(QPainter& painter, const QStyleOptionViewItem& option, const ListRow& row,
                        const activity::TimelineLook& look, const AppPalette& palette) {
    const QRect rect = option.rect;
    // One card per day: its rounded ends on the day's first and last tiles.
    QRectF card = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // Inner tiles stretch the card past their own rect by more than the corner radius. The clip
    // below then cuts off those rounded ends, so only the day's first tile shows a rounded top and
    // only its last tile shows a rounded bottom.
    if (!look.firstOfDay) card.setTop(card.top() - kCardRadius - 2);
    if (!look.lastOfDay) card.setBottom(card.bottom() + kCardRadius + 2);
    painter.save();
    painter.setClipRect(rect);
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(palette.surface);
    painter.drawRoundedRect(card, kCardRadius, kCardRadius);
    // A selected tile takes the accent tint even while hovered; the tint is inset 1 pixel to keep
    // the border visible.
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool selected = option.state & QStyle::State_Selected;
    if (hovered || selected) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(selected ? withOpacity(palette.accent, 0.08) : palette.hover);
      painter.drawRoundedRect(card.adjusted(1, 1, -1, -1), kCardRadius - 1, kCardRadius - 1);
    }
    // Restoring here drops the clip before the divider and the contents are drawn.
    painter.restore();
    if (!look.firstOfDay) {
      painter.setPen(QPen(palette.divider, 1));
      // A divider above each tile except the day's first, inset 16 pixels from each side and set
      // on a half pixel so the 1-pixel line stays sharp.
      painter.drawLine(QPointF(rect.left() + 16, rect.top() + 0.5), QPointF(rect.right() - 16, rect.top() + 0.5));
    }

    const QColor color = activity::categoryColor(look.category);
    // A 38-pixel icon square, vertically centred, with its fill and glyph in the category colour.
    const QRectF square(rect.left() + 16, rect.center().y() - 19, 38, 38);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(color, 0.15));
    painter.drawRoundedRect(square, 9, 9);
    painter.setFont(iconFont(20));
    painter.setPen(color);
    if (row.icon) painter.drawText(square, Qt::AlignCenter, row.icon->glyph());

    // The figures at the right: the badge, and under it the duration and time.
    const int right = rect.right() - 16;
    const QFont badgeFont = uiFont(12, QFont::Bold);
    const QColor badgeColor = look.isCleanup ? palette.success : palette.accent;
    const QColor badgeFill = look.isCleanup ? palette.successSubtle : palette.accentSubtle;
    // The badge is centred 22 pixels below the tile top; the detail line sits under it starting at
    // 36.
    const int badgeLeft = drawPill(painter, right, rect.top() + 22, row.trailing, badgeFont, badgeColor, badgeFill);
    const QFont detailFont = uiFont(11, QFont::Normal);
    const int detailWidth = QFontMetrics(detailFont).horizontalAdvance(row.trailingDetail);
    drawText(painter, QRect(right - detailWidth, rect.top() + 36, detailWidth + 1, 18), row.trailingDetail, detailFont,
             palette.textMuted, Qt::AlignRight | Qt::AlignVCenter);
    // Text on the left stops 16 pixels before whichever of the badge or detail reaches further
    // left.
    const int textRight = std::min(badgeLeft, right - detailWidth) - 16;

    // The title with the category badge after it, the description under both.
    const int left = static_cast<int>(square.right()) + 14;
    const QFont titleFont = uiFont(14, QFont::Bold);
    const QFont categoryFont = uiFont(10, QFont::Bold);
    const QString category = row.badge ? row.badge->text : QString();
    const int categoryWidth = QFontMetrics(categoryFont).horizontalAdvance(category) + 12;
    // The title's room leaves space for the category pill and its 8-pixel gap. It is floored at 0,
    // in which case the title elides to nothing.
    const int titleRoom = std::max(0, textRight - left - categoryWidth - 8);
    const QString title = QFontMetrics(titleFont).elidedText(row.title, Qt::ElideRight, titleRoom);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(title);
    // The title rect is exactly the elided title's width plus one, so the category pill can start
    // 8 pixels after the text rather than at the end of the room.
    const QRect titleLine(left, rect.top() + 12, titleWidth + 1, 22);
    drawText(painter, titleLine, title, titleFont, palette.textPrimary, Qt::AlignLeft | Qt::AlignVCenter);
    // The pill is drawn only when there is a category label and the title had some room, so it
    // never overlaps the figures.
    if (!category.isEmpty() && titleRoom > 0) {
      const QRectF pill(titleLine.right() + 8, titleLine.center().y() - 8, categoryWidth, 16);
      painter.setPen(Qt::NoPen);
      painter.setBrush(withOpacity(color, 0.15));
      painter.drawRoundedRect(pill, 4, 4);
      painter.setFont(categoryFont);
      painter.setPen(color);
      painter.drawText(pill, Qt::AlignCenter, category);
    }
    // The description uses the full width up to textRight, under both the title and the pill.
    drawText(painter, QRect(left, rect.top() + 36, textRight - left, 18), row.subtitle, uiFont(12, QFont::Normal),
             palette.textSecondary, Qt::AlignLeft | Qt::AlignVCenter);
  }

  QHash<QString, activity::TimelineLook> looks_;
};

ActivityScreen::ActivityScreen(ProviderScope& scope, QWidget* parent) : QWidget(parent), scope_(scope) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The loading view must stay at index 0 and the page at index 1: showState and contentName both
  // use those indices.
  stack_ = new QStackedWidget;
  stack_->addWidget(new LoadingState(QString()));

  auto* content = new QWidget;
  auto* sections = new QVBoxLayout(content);
  sections->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
  sections->setSpacing(20);
  sections->addWidget(buildHeader());
  metrics_ = new ReclaimedMetricsSection;
  sections->addWidget(metrics_);
  composition_ = new SpaceCompositionCard;
  sections->addWidget(composition_);
  sections->addWidget(buildFilterBar());

  timeline_ = new RowListView;
  // The delegate is parented to the timeline, and setLooks on delegate_ later feeds the painting.
  delegate_ = new TimelineDelegate(timeline_);
  timeline_->setRowDelegate(delegate_);
  // A fixed vertical policy lets fitTimeline's setFixedHeight decide the timeline's height inside
  // the page layout.
  timeline_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The page scrolls, the timeline never does on its own: it is as tall as its rows.
  timeline_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A click on a record opens it, as Enter does.
  connect(timeline_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    // Clicks on day headings do nothing, since they have no record behind them.
    if (index.isValid() && !rowOf(index).isHeading) showRecordDetails(rowOf(index).key);
  });
  timeline_->onActivated = [this](const ListRow& row) { showRecordDetails(row.key); };
  sections->addWidget(timeline_);
  emptyCard_ = buildEmptyCard();
  sections->addWidget(emptyCard_);
  sections->addSpacing(40);
  // The stretch takes any spare height, so short content stays at the top of the page.
  sections->addStretch();
  // page_ is the scroll area that showTimelineRow scrolls.
  page_ = scrollingPage(content);
  // The row the arrows move to is brought into view by the page.
  connect(timeline_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) { showTimelineRow(index); });
  stack_->addWidget(page_);
  column->addWidget(stack_);

  // The current state is applied before the watch starts, so the screen does not wait for the
  // first change to show something.
  showState(scope_.read(activityProvider)->state());
  // The returned handle is kept in watch_ for the screen's lifetime. The callback is wrapped by
  // liveness_.
  watch_ = scope_.watch(activityProvider, liveness_.bind([this](const ActivityViewState& state) { showState(state); }));
  // The delegate reads the palette at paint time, so a theme change only needs the timeline's
  // viewport repainted.
  followTheme(this, [this](const AppPalette&) { timeline_->viewport()->update(); });
}

ActivityScreen::~ActivityScreen() = default;

QWidget* ActivityScreen::buildHeader() {
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  auto* mark = new QFrame;
  mark->setObjectName("heroMark");
  mark->setFixedSize(48, 48);
  mark->setStyleSheet("QFrame#heroMark { border-radius: 12px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                      " stop:0 #1F6FEB, stop:1 #8B5CF6); }");
  auto* markRow = new QHBoxLayout(mark);
  markRow->setContentsMargins(0, 0, 0, 0);
  auto* glyph = new QLabel(AppIcons::history.glyph());
  glyph->setFont(iconFont(26));
  glyph->setStyleSheet("color: white; background: transparent;");
  markRow->addWidget(glyph, 0, Qt::AlignCenter);
  QLabel* title = wrappingLabel(QStringLiteral("Activity & Space Reclaimed"), 22, QFont::Bold, &AppPalette::textPrimary);
  QLabel* subtitle = wrappingLabel(QStringLiteral("Audit log of all storage scans, cleanup events, and reclaimed space history"),
                                   13, QFont::Normal, &AppPalette::textSecondary);
  row->addWidget(new HeaderTitles({.mark = mark, .markSpacing = 14, .title = title, .subtitle = subtitle}));

  options_ = new IconButton(AppIcons::moreVert, &AppPalette::textSecondary, QStringLiteral("Activity Options"), 20);
  // InstantPopup opens the menu on the first click instead of needing a press-and-hold.
  options_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(options_);
  QAction* clear = menu->addAction(QStringLiteral("Clear Activity Log"));
  followTheme(options_, [clear](const AppPalette& palette) {
    // The clear action's icon is redrawn in the palette's danger colour on every theme change.
    clear->setIcon(glyphIcon(AppIcons::deleteIcon, palette.danger, 18));
  });
  connect(clear, &QAction::triggered, this, [this] { confirmClearHistory(); });
  options_->setMenu(menu);
  keepMenuInsideWindow(menu, options_);
  // After the button's own styling, which a new theme runs again first.
  followTheme(options_, [this](const AppPalette&) {
    const QString noIndicator = QStringLiteral(" QToolButton::menu-indicator { image: none; width: 0; }");
    // The endsWith check keeps a theme pass that did not restyle the button from appending the
    // rule a second time.
    if (!options_->styleSheet().endsWith(noIndicator)) options_->setStyleSheet(options_->styleSheet() + noIndicator);
  });
  row->addWidget(options_, 0, Qt::AlignTop);
  return header;
}

QWidget* ActivityScreen::buildFilterBar() {
  auto* bar = new Card(QStringLiteral("filterBar"));
  QVBoxLayout* column = bar->column();
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(10);
  // The filters wrap onto further rows in a narrow window; the search field takes what a row leaves.
  auto* lineBox = new QWidget;
  WrapLayout* line = WrapLayout::flow(lineBox, 10, 10);
  // segments_ is filled in kActivityTypeFilters order, and showState relies on that to tick the
  // chip at the same index.
  for (ActivityTypeFilter filter : kActivityTypeFilters) {
    auto* segment = new ChoiceChip(label(filter));
    connect(segment, &QPushButton::clicked, this, [this, filter] {
      // A click only asks the provider. The chip's checked state is set again from the next state
      // in showState.
      scope_.read(activityProvider)->setTypeFilter(filter);
    });
    line->addWidget(segment);
    segments_.push_back(segment);
  }

  period_ = new QComboBox;
  // Combo positions match kActivityPeriodFilters positions; both the handler below and showState
  // use that mapping.
  for (ActivityPeriodFilter filter : kActivityPeriodFilters) period_->addItem(label(filter));
  connect(period_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= static_cast<int>(kActivityPeriodFilters.size())) return;  // a choice of nothing
    scope_.read(activityProvider)->setPeriodFilter(kActivityPeriodFilters[static_cast<size_t>(index)]);
  });
  line->addWidget(period_);

  category_ = new QComboBox;
  // Position 0 means no category, so category i sits at position i + 1.
  category_->addItem(QStringLiteral("All Categories"));
  for (ActivityCategory category : kActivityCategories) {
    category_->addItem(glyphIcon(activity::categoryIcon(category), activity::categoryColor(category), 16),
                       label(category));
  }
  connect(category_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index > static_cast<int>(kActivityCategories.size())) return;
    std::optional<ActivityCategory> category;
    // Position 0 leaves the optional empty, which clears the category filter; position k selects
    // kActivityCategories[k - 1].
    if (index > 0) category = kActivityCategories[static_cast<size_t>(index - 1)];
    scope_.read(activityProvider)->setCategoryFilter(category);
  });
  line->addWidget(category_);
  for (QComboBox* box : {period_, category_}) {
    box->setCursor(Qt::PointingHandCursor);
    box->setFont(uiFont(13, QFont::Normal));
    // Each box resizes to fit its longest entry, so the wrap layout gets its true width.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  }

  search_ = searchField(QStringLiteral("Search activity..."));
  search_->setMinimumWidth(220);
  // Every edit, the clear button's included, passes the whole text as typed.
  connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // textEdited does not fire for programmatic changes. search_->clear() in resetFilters
    // therefore does not come back here, and resetFilters tells the provider itself.
    scope_.read(activityProvider)->setSearchQuery(text);
  });
  search_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  line->addWidget(search_);
  column->addWidget(lineBox);

  // Shown only while a filter is active, as set in showState.
  foundRow_ = new QWidget;
  auto* foundLine = new QHBoxLayout(foundRow_);
  foundLine->setContentsMargins(0, 0, 0, 0);
  foundLine->setSpacing(8);
  found_ = themedLabel({}, 12, QFont::Medium, &AppPalette::textSecondary);
  foundLine->addWidget(found_);
  resetLink_ = new LinkButton(QStringLiteral("Reset Filters"));
  // In place of the link's arrow (set first, again with each theme).
  followTheme(resetLink_, [this](const AppPalette& palette) {
    resetLink_->setIcon(glyphIcon(AppIcons::close, palette.accent, 14));
  });
  // The link and the no-match empty state's button share resetFilters.
  connect(resetLink_, &QPushButton::clicked, this, &ActivityScreen::resetFilters);
  foundLine->addWidget(resetLink_);
  foundLine->addStretch();
  column->addWidget(foundRow_);
  return bar;
}

QWidget* ActivityScreen::buildEmptyCard() {
  auto* card = new Card(QStringLiteral("emptyTimeline"));
  card->setMinimumHeight(240);
  noActivity_ = new EmptyState({.icon = AppIcons::history,
                                .title = QStringLiteral("No recorded activity yet"),
                                .message = QStringLiteral("Perform a disk scan or run a cleanup to start building your "
                                                          "storage history.")});
  // Both empty states live in the same card; showState shows exactly one of them, depending on
  // whether a filter is active.
  noMatch_ = new EmptyState({.icon = AppIcons::history,
                             .title = QStringLiteral("No activity matched your filter"),
                             .message = QStringLiteral("Try broadening your search query or changing the date filter."),
                             .actionText = QStringLiteral("Reset Filters"),
                             .onAction = liveness_.bind([this] { resetFilters(); })});
  // The kit's empty state has no icon on its button; this one carries the refresh icon (set
  // after the button's own styling, which a new theme runs again first).
  QPushButton* reset = noMatch_->actionButton();
  followTheme(reset, [reset](const AppPalette&) { reset->setIcon(glyphIcon(AppIcons::refresh, Qt::white, 16)); });
  card->column()->addWidget(noActivity_);
  card->column()->addWidget(noMatch_);
  return card;
}

void ActivityScreen::showState(const ActivityViewState& state) {
  // An empty history still shows the content page with the empty card; only isLoading shows the
  // loading view.
  stack_->setCurrentIndex(state.isLoading ? 0 : 1);
  const QDate now = today();
  metrics_->setStats(state.stats, now);
  // With no categories the composition card is hidden and not updated, and composition() then
  // returns nullptr.
  composition_->setVisible(!state.stats.categories.empty());
  if (!state.stats.categories.empty()) composition_->setStats(state.stats);

  const ActivityFilterState& filter = state.filter;
  for (size_t i = 0; i < segments_.size(); ++i) segments_[i]->setChecked(kActivityTypeFilters[i] == filter.typeFilter);
  for (size_t i = 0; i < kActivityPeriodFilters.size(); ++i) {
    // If no period matches, the combo keeps its previous index.
    if (kActivityPeriodFilters[i] == filter.periodFilter) period_->setCurrentIndex(static_cast<int>(i));
  }
  int categoryIndex = 0;
  for (size_t i = 0; i < kActivityCategories.size(); ++i) {
    // With no category filter, or one outside the list, the index stays 0, "All Categories".
    if (filter.categoryFilter == kActivityCategories[i]) categoryIndex = static_cast<int>(i) + 1;
  }
  category_->setCurrentIndex(categoryIndex);

  const std::vector<ActivityDay> days = state.recordsByDay();
  size_t matches = 0;
  // The found count is the number of records across all days after filtering, headings excluded.
  for (const ActivityDay& day : days) matches += day.records.size();
  foundRow_->setVisible(filter.isFiltered());
  // The text is updated even while the row is hidden; foundText() reports it only when the row is
  // visible.
  found_->setText(activity::foundText(matches));

  activity::TimelineRows rows = activity::timelineRows(days, now);
  // shownRecords_ is replaced with the records of the rows now shown, so details open only for
  // records in the current timeline.
  shownRecords_ = std::move(rows.records);
  // Looks are handed over before the rows, so the first paint of the new rows finds their looks.
  delegate_->setLooks(std::move(rows.looks));
  timeline_->setRows(std::move(rows.rows));
  timeline_->setVisible(matches > 0);
  emptyCard_->setVisible(matches == 0);
  // With no filter, an empty result means there is no history at all; with a filter, it means
  // nothing matched.
  noActivity_->setVisible(!filter.isFiltered());
  noMatch_->setVisible(filter.isFiltered());
  // Called last, after the rows are set, because the height is summed from the row model.
  fitTimeline();
}

// The timeline is as tall as all its rows: the page scrolls them, and the list paints only
// those in view.
void ActivityScreen::fitTimeline() {
  int height = 0;
  // Example: two days with three records in total give 2 × 52 + 3 × 68 = 308 pixels, and the fixed
  // height becomes 310.
  for (const ListRow& row : timeline_->rowModel().rows()) height += delegate_->heightOf(row);
  timeline_->setFixedHeight(height + 2);
  timeline_->viewport()->update();
}

void ActivityScreen::showTimelineRow(const QModelIndex& index) {
  if (!index.isValid()) return;
  const QRect row = timeline_->visualRect(index);
  // The row's corner is mapped from the viewport into the page's content widget, because the page
  // scrolls and the timeline does not.
  const QPoint top = timeline_->viewport()->mapTo(page_->widget(), row.topLeft());
  // The target point is the row's vertical middle, with a margin of half the row plus 8 pixels, so
  // the whole row comes into view with a little room to spare.
  page_->ensureVisible(top.x(), top.y() + row.height() / 2, 0, row.height() / 2 + 8);
}

ConfirmDialog* ActivityScreen::confirmClearHistory() {
  auto* dialog = new ConfirmDialog(
      this, ConfirmDialogContent{
                .icon = AppIcons::deleteSweep,
                .title = QStringLiteral("Clear Activity Log?"),
                .message = QStringLiteral("This will erase all historical scan and cleanup logs. New operations will "
                                          "continue to be recorded."),
                .confirmText = QStringLiteral("Clear All"),
            });
  // Started without waiting: the emptied history arrives as the next state.
  connect(dialog, &ModalOverlay::accepted, this, [this] { scope_.read(activityProvider)->clearAllHistory(); });
  // Parented to the screen; the dialog is returned so callers can reach it.
  dialog->open();
  return dialog;
}

void ActivityScreen::resetFilters() {
  // The field is cleared here because its programmatic clear does not reach the provider; the
  // provider's reset then brings a state that resyncs the other controls.
  search_->clear();
  scope_.read(activityProvider)->resetFilters();
}

ModalOverlay* ActivityScreen::showRecordDetails(const QString& key) {
  const auto found = shownRecords_.constFind(key);
  // An unknown key, such as a heading's or one from an older state, opens nothing and returns
  // nullptr.
  if (found == shownRecords_.constEnd()) return nullptr;
  // A copy, so the dialog does not depend on shownRecords_, which the next state replaces.
  const ActivityRecord record = found.value();
  const bool cleanup = record.type == ActivityType::cleanup;
  const QColor color = activity::categoryColor(record.category);

  auto* dialog = new ModalOverlay(this, 480 + 2 * 24);
  dialog->setObjectName("recordDetails");
  QVBoxLayout* column = dialog->content();
  auto* title = new QHBoxLayout;
  title->setSpacing(12);
  // The tint always returns the category colour, whatever the theme.
  QFrame* mark = tintedIcon(activity::categoryIcon(record.category), [color](const AppPalette&) { return color; }, 40, 22);
  title->addWidget(mark);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* name = themedLabel(record.title, 17, QFont::Bold, &AppPalette::textPrimary);
  name->setObjectName("detailsTitle");
  name->setWordWrap(true);
  titles->addWidget(name);
  auto* when = themedLabel(formatDate(record.timestamp, "EEEE, MMMM d, y \u2022 hh:mm:ss a"), 12, QFont::Normal,
                           &AppPalette::textMuted);
  when->setObjectName("detailsTime");
  titles->addWidget(when);
  title->addLayout(titles, 1);
  column->addLayout(title);

  auto* description =
      new SpacedLabel(record.description, 13, QFont::Normal, &AppPalette::textSecondary, ModalOverlay::kContentLineHeight);
  description->setObjectName("detailsDescription");
  column->addWidget(description);
  column->addWidget(new AppDivider(Qt::Horizontal));

  auto* figures = new QHBoxLayout;
  figures->setSpacing(16);
  // Each figure is a caption over a value, added to the row with stretch 1 so all figures share
  // the width equally.
  const auto addFigure = [&](const QString& caption, const QString& value, PaletteColor valueColor) {
    auto* cell = new QVBoxLayout;
    cell->setSpacing(3);
    auto* captionLabel = themedLabel(caption, 11, QFont::Medium, &AppPalette::textMuted);
    captionLabel->setObjectName("figureCaption");
    cell->addWidget(captionLabel);
    auto* valueLabel = themedLabel(value, 15, QFont::Bold, valueColor);
    valueLabel->setObjectName("figureValue");
    cell->addWidget(valueLabel);
    figures->addLayout(cell, 1);
  };
  // The size figure always appears. Item count, duration and drive appear only when the record has
  // them, so the row holds one to four figures.
  addFigure(cleanup ? QStringLiteral("Space Freed") : QStringLiteral("Space Scanned"),
            toReadableFileSize(record.bytesAffected), cleanup ? &AppPalette::success : &AppPalette::accent);
  if (record.itemCount > 0) {
    addFigure(cleanup ? QStringLiteral("Items Deleted") : QStringLiteral("Items Indexed"),
              QString::number(record.itemCount), &AppPalette::textPrimary);
  }
  if (record.duration) addFigure(QStringLiteral("Duration"), activity::secondsText(*record.duration) + "s", &AppPalette::textPrimary);
  if (record.driveLetter) addFigure(QStringLiteral("Target Drive"), *record.driveLetter + ":", &AppPalette::accent);
  column->addLayout(figures);

  if (!record.breakdown.empty()) {
    auto* heading = themedLabel(QStringLiteral("Itemized Category Breakdown"), 13, QFont::Bold, &AppPalette::textPrimary);
    column->addWidget(heading);
    auto* box = new QFrame;
    box->setObjectName("breakdownBox");
    followThemeWithStyleSheet(box, [](const AppPalette& palette) {
      return QString("QFrame#breakdownBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
          .arg(cssColor(palette.surfaceAlt), cssColor(palette.border));
    });
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(12, 10, 12, 10);
    lines->setSpacing(8);
    // Every breakdown line's dot uses the record's category colour, not a colour per item.
    for (const ActivityBreakdownItem& item : record.breakdown) {
      auto* line = new QHBoxLayout;
      line->setSpacing(8);
      auto* dot = new QFrame;
      dot->setFixedSize(8, 8);
      dot->setStyleSheet(QString("background: %1; border-radius: 4px;").arg(cssColor(color)));
      line->addWidget(dot);
      auto* itemName = new ElidedLabel;
      itemName->setText(item.categoryName);
      itemName->setFont(uiFont(13, QFont::Normal));
      line->addWidget(itemName, 1);
      // Items with a zero count show only their size.
      if (item.itemCount > 0) {
        line->addWidget(themedLabel(QString::number(item.itemCount) + QStringLiteral(" items  \u2022  "), 12,
                                    QFont::Normal, &AppPalette::textMuted));
      }
      auto* size = themedLabel(toReadableFileSize(item.bytes), 13, QFont::Bold, &AppPalette::textPrimary);
      line->addWidget(size);
      lines->addLayout(line);
    }
    column->addWidget(box);
  }

  auto* actions = new QHBoxLayout;
  actions->addStretch();
  auto* close = new SecondaryButton(QStringLiteral("Close"));
  close->setObjectName("detailsClose");
  // autoDefault lets Enter press Close once it has focus.
  close->setAutoDefault(true);
  connect(close, &QPushButton::clicked, dialog, &ModalOverlay::reject);
  actions->addWidget(close);
  column->addLayout(actions);
  dialog->open(close);
  return dialog;
}

// Relies on the stack order set in the constructor: index 0 is the loading view.
QString ActivityScreen::contentName() const { return stack_->currentIndex() == 0 ? "loading" : "content"; }

// isVisibleTo(this) checks visibility relative to the screen, so the answer holds even while the
// screen itself is hidden.
QString ActivityScreen::foundText() const { return foundRow_->isVisibleTo(this) ? found_->text() : QString(); }

const EmptyState* ActivityScreen::emptyState() const {
  // nullptr while the timeline has matches. Otherwise the no-match state if a filter is active, or
  // the no-activity state if not.
  if (!emptyCard_->isVisibleTo(this)) return nullptr;
  return noMatch_->isVisibleTo(this) ? noMatch_ : noActivity_;
}

SpaceCompositionCard* ActivityScreen::composition() const {
  return composition_->isVisibleTo(this) ? composition_ : nullptr;
}

}  // namespace volmera
