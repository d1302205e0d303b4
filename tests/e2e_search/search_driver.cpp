// Drives the real app's search screen the way a user would: opens Search from the rail, types
// the folder (parameter FOLDER), searches it with the "Large Videos & Media" tile, resets the
// filters the tile set, and searches it by the name text NAME, pressing Enter. Every step
// waits, within a time limit, for the state it needs; the hits of each search go into the
// report.
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/features/search/search_screen.h"
#include "app/widgets/card.h"
#include "app/widgets/row_list.h"
#include "tests/e2e_support/e2e_driver.h"

namespace volmera::e2e {
namespace {

QJsonArray hitsOf(const SearchScreen& screen) {
  QJsonArray hits;
  for (const ListRow& row : screen.hitList()->rowModel().rows()) {
    hits.append(QJsonObject{{"path", row.key}, {"name", row.title}, {"size", row.trailing.text()}});
  }
  return hits;
}

void typeInto(QLineEdit* field, const QString& text) {
  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, text);
}

class SearchSteps {
 public:
  explicit SearchSteps(Driver& driver)
      : driver_(driver), folder_(Driver::parameter("FOLDER")), name_(Driver::parameter("NAME")) {}

  void run() {
    SearchScreen* screen = driver_.openRoute<SearchScreen>("/search");
    waitFor("the drive chips", [&] { return !screen->driveChips().isEmpty(); });
    report()["driveChips"] = toJson(screen->driveChips());
    report()["welcome"] = screen->bodyName();
    driver_.saveScreenshot(*screen, "search-welcome.png");
    driver_.done("opened search");

    typeInto(screen->folderField(), folder_);
    click(screen->quickTileCard(SearchScreen::QuickTile::largeVideos));
    awaitHits(*screen, "the tile's hits");
    report()["tileHits"] = hitsOf(*screen);
    report()["tileStatus"] = screen->statusText();
    driver_.saveScreenshot(*screen, "search-tile.png");
    driver_.done("searched by tile");

    click(screen->filterButton());
    click(screen->resetFiltersButton());
    typeInto(screen->queryField(), name_);
    QTest::keyClick(screen->queryField(), Qt::Key_Return);
    awaitHits(*screen, "the name's hits");
    report()["nameHits"] = hitsOf(*screen);
    report()["nameStatus"] = screen->statusText();
    report()["highlight"] = screen->highlightText();
    driver_.saveInBothThemes("search-name", screen);
    driver_.done("searched by name");
  }

 private:
  QJsonObject& report() { return driver_.report(); }

  void awaitHits(SearchScreen& screen, const QString& what) {
    waitFor(what, [&] { return screen.bodyName() == "results" || screen.bodyName() == "noResults"; });
    letPendingEventsRun();
  }

  Driver& driver_;
  QString folder_;
  QString name_;
};

}  // namespace

void drive(Driver& driver) { SearchSteps(driver).run(); }

}  // namespace volmera::e2e
