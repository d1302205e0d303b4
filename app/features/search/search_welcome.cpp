/*
 * Builds the search screen's welcome page: a scroll area holding a centred column with a large
 * icon, a title, a line of help text and a wrapping grid of six clickable cards drawn from a
 * static table. Each card reports its SearchQuickTile through the onTile callback given to the
 * constructor. The cards are pushed into tiles_ in table order, and tileCard looks them up by the
 * enum's value, so the table's order and the enum's order must stay the same. The page is capped
 * in width and centred with stretches, and it scrolls only vertically.
 */
#include "app/features/search/search_welcome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/core/theme/app_fonts.h"
#include "app/core/theme/app_palette.h"
#include "app/core/theme/theme_follower.h"
#include "app/features/search/search_hit_delegate.h"
#include "app/widgets/card.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {
namespace {

// Narrowest a tile cell may get; a narrow window gives fewer than three columns rather than
// squeezing cells below this.
constexpr int kLeastTileWidth = 220;
constexpr AppIcon kTravelExplore{"travel_explore", 0xe2db};

// Everything one quick tile shows, plus the SearchQuickTile it reports when clicked.
struct TileContent {
  SearchQuickTile tile;
  const char* title;
  const char* caption;
  AppIcon icon;
  QColor color;
};

// Must list the tiles in SearchQuickTile's order: tiles_ is filled from this table in turn and
// tileCard indexes it by the enum's value, so reordering only one of the two makes tileCard return
// another tile's card.
const TileContent kTiles[] = {
    {SearchQuickTile::largeVideos, "Large Videos & Media", "Find MP4, MKV > 100MB", AppIcons::videoFile,
     searchColour(SearchColour::red)},
    {SearchQuickTile::archives, "Archives & Backups", "ZIP, 7Z, RAR, ISO", AppIcons::archive,
     searchColour(SearchColour::gold)},
    {SearchQuickTile::documents, "Documents & PDFs", "PDF, DOCX, XLSX, PPTX", AppIcons::document,
     searchColour(SearchColour::blue)},
    {SearchQuickTile::photos, "Photos & Graphics", "PNG, JPG, PSD, RAW", AppIcons::image,
     searchColour(SearchColour::violet)},
    {SearchQuickTile::sourceCode, "Source Code", "Dart, C++, Py, JS, HTML", lookOf(SearchCategory::code).hitIcon,
     searchColour(SearchColour::cyan)},
    {SearchQuickTile::recentDownloads, "Recent Downloads", "Search in Downloads folder", AppIcons::fileDownload,
     searchColour(SearchColour::green)},
};

// An icon of the icon font in a fixed colour.
QLabel* fixedGlyph(const AppIcon& icon, int pixelSize, const QColor& color) {
  // The colour is written into the style sheet once, so it does not change with the theme as the
  // themedLabel texts do.
  auto* label = new QLabel(icon.glyph());
  label->setFont(iconFont(pixelSize));
  label->setStyleSheet(QString("color: %1; background: transparent;").arg(cssColor(color)));
  return label;
}

}  // namespace

SearchWelcome::SearchWelcome(std::function<void(SearchQuickTile)> onTile, QWidget* parent) : QScrollArea(parent) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(40, 28, 40, 28);
  column->setSpacing(10);
  column->addStretch(1);
  column->addWidget(new IconGlyph(kTravelExplore, 56, &AppPalette::accent), 0, Qt::AlignHCenter);
  QLabel* title = themedLabel(QStringLiteral("Instant Multi-Threaded Disk Search"), 20, QFont::Bold,
                              &AppPalette::textPrimary);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  QLabel* text = themedLabel(QStringLiteral("Type a filename or keyword above, or click one of the quick smart discovery "
                                            "cards below to find files instantly."),
                             13, QFont::Normal, &AppPalette::textSecondary);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  column->addSpacing(14);
  // Three tiles to a row, fewer in a narrow window.
  auto* tileGrid = new QWidget;
  WrapLayout* grid = WrapLayout::cells(kLeastTileWidth, 3, tileGrid);
  grid->setSpacing(12);
  for (size_t i = 0; i < std::size(kTiles); ++i) {
    const TileContent& content = kTiles[i];
    auto* tile = new Card(QStringLiteral("quickTile"));
    auto* tileRow = new QHBoxLayout(tile);
    tileRow->setContentsMargins(14, 12, 14, 12);
    tileRow->setSpacing(12);
    auto* square = new QFrame;
    square->setFixedSize(40, 40);
    // The square behind the icon is the icon's own colour at 15% opacity, so each tile's tint
    // matches its glyph.
    square->setStyleSheet(QString("background: %1; border-radius: 10px;").arg(cssColor(withOpacity(content.color, 0.15))));
    auto* squareRow = new QHBoxLayout(square);
    squareRow->setContentsMargins(0, 0, 0, 0);
    squareRow->addWidget(fixedGlyph(content.icon, 22, content.color), 0, Qt::AlignCenter);
    tileRow->addWidget(square);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(themedLabel(QString::fromUtf8(content.title), 14, QFont::DemiBold, &AppPalette::textPrimary));
    auto* caption = new ElidedLabel;
    caption->setText(QString::fromUtf8(content.caption));
    caption->setColor(&AppPalette::textMuted);
    caption->setFont(uiFont(12, QFont::Normal));
    texts->addWidget(caption);
    tileRow->addLayout(texts, 1);
    // The tile value is copied into the lambda, so each card reports its own tile and not
    // whichever one the loop reached last.
    tile->setOnClick([onTile, which = content.tile] { onTile(which); });
    tile->setToolTip(QString::fromUtf8(content.title));
    grid->addWidget(tile);
    // Pushed in kTiles order, so a card's index here equals its enum value.
    tiles_.push_back(tile);
  }
  column->addWidget(tileGrid);
  column->addStretch(2);
  auto* centred = new QWidget;
  auto* centredRow = new QHBoxLayout(centred);
  centredRow->setContentsMargins(0, 0, 0, 0);
  centredRow->addStretch(1);
  // Capped at 960 wide, and set between two stretches weighted 1 against its 10, so a wide window
  // leaves equal empty margins on either side and the page stays centred.
  page->setMaximumWidth(960);
  centredRow->addWidget(page, 10);
  centredRow->addStretch(1);
  setWidget(centred);
  // The page follows the viewport's width and the horizontal bar is off, so a narrow window
  // rewraps the tiles rather than scrolling sideways.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::NoFocus);  // Tab goes to the tiles themselves
}

}  // namespace volmera
