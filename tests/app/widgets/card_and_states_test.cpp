// The pieces the screens are built from: cards keep their look (and their emphasis) across a
// live theme switch, report clicks only when released on them, and the empty state's action
// and the busy button behave as the screens rely on.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/theme/app_theme.h"
#include "app/widgets/buttons.h"
#include "app/widgets/card.h"
#include "app/widgets/state_views.h"

namespace volmera {
namespace {

QColor middleColor(QWidget* widget) {
  return widget->grab().toImage().pixelColor(widget->width() / 2, widget->height() / 2);
}

TEST(Card, RepaintsInTheNewThemeAndKeepsItsEmphasis) {
  // What a card switched to the light theme shows must be what a card made in it shows.
  for (CardEmphasis emphasis : {CardEmphasis::none, CardEmphasis::outlined, CardEmphasis::selected}) {
    SCOPED_TRACE(static_cast<int>(emphasis));
    QWidget switched;
    QWidget fresh;
    applyTheme(&switched, AppTheme::dark());
    applyTheme(&fresh, AppTheme::light());
    Card* cards[2];
    for (QWidget* root : {&switched, &fresh}) {
      auto* card = new Card(QStringLiteral("probe"), root);
      card->setFixedSize(120, 60);
      card->setEmphasis(emphasis);
      root->show();
      cards[root == &fresh] = card;
    }
    const QImage before = cards[0]->grab().toImage();
    applyTheme(&switched, AppTheme::light());
    EXPECT_EQ(cards[0]->emphasis(), emphasis);
    const QImage after = cards[0]->grab().toImage();
    EXPECT_NE(after, before);
    EXPECT_EQ(after, cards[1]->grab().toImage()) << "the card kept the old theme's colours";
  }
  QWidget root;
  applyTheme(&root, AppTheme::light());
  auto* plain = new Card(QStringLiteral("probe"), &root);
  plain->setFixedSize(120, 60);
  root.show();
  EXPECT_EQ(middleColor(plain), AppPalette::light().surface);
}

// In the light theme a card stands one step above the page: a faint shadow in the theme's
// shadow colour lies just under its bottom edge. In the dark theme it lies flat, and the same
// room under it shows the page. Either way its body is the same, so a theme change moves nothing.
TEST(Card, CastsAShadowInTheLightThemeOnly) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    QWidget root;
    root.setAutoFillBackground(true);
    applyTheme(&root, dark ? AppTheme::dark() : AppTheme::light());
    const AppPalette palette = dark ? AppPalette::dark() : AppPalette::light();
    QPalette page = root.palette();
    page.setColor(QPalette::Window, palette.background);
    root.setPalette(page);
    root.resize(200, 120);
    auto* card = new Card(QStringLiteral("probe"), &root);
    card->setGeometry(20, 20, 120, 60);
    root.show();
    EXPECT_EQ(card->bodyRect(), card->rect().adjusted(Card::kShadowSide, 0, -Card::kShadowSide, -Card::kShadowBelow));
    const QImage shot = root.grab().toImage();
    const QColor below = shot.pixelColor(card->x() + card->width() / 2, card->y() + card->bodyRect().bottom() + 1);
    const QColor pageColor = shot.pixelColor(5, 5);
    if (dark) {
      EXPECT_EQ(below.rgb(), pageColor.rgb());
    } else {
      EXPECT_LT(below.lightness(), pageColor.lightness()) << below.name().toStdString();
      EXPECT_GT(below.lightness(), pageColor.lightness() - 20) << "a faint shadow, not a line";
    }
    EXPECT_EQ(shot.pixelColor(card->x() + card->width() / 2, card->y() + card->height() / 2).rgb(), palette.surface.rgb());
  }
}

TEST(Card, StyleStaysOnTheCardAndOffTheFramesInsideIt) {
  QWidget root;
  applyTheme(&root, AppTheme::dark());
  auto* outer = new Card(QStringLiteral("outer"), &root);
  outer->setFixedSize(200, 120);
  outer->setEmphasis(CardEmphasis::selected);
  auto* inner = new QFrame(outer);
  inner->setGeometry(40, 30, 120, 60);
  root.show();
  EXPECT_NE(middleColor(inner), AppPalette::dark().accentSubtle) << "a frame inside took the card's fill";
}

TEST(Card, ReportsAClickOnlyWhenTheLeftButtonIsReleasedOnIt) {
  struct Case {
    const char* name;
    Qt::MouseButton button;
    QPoint releasedAt;
    bool clicked;
  };
  const Case cases[] = {
      {"left, on the card", Qt::LeftButton, QPoint(10, 10), true},
      {"left, dragged off", Qt::LeftButton, QPoint(500, 10), false},
      {"right", Qt::RightButton, QPoint(10, 10), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Card card;
    card.resize(100, 50);
    int clicks = 0;
    card.setOnClick([&clicks] { ++clicks; });
    EXPECT_EQ(card.cursor().shape(), Qt::PointingHandCursor);
    QMouseEvent release(QEvent::MouseButtonRelease, c.releasedAt, card.mapToGlobal(c.releasedAt), c.button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&card, &release);
    EXPECT_EQ(clicks, c.clicked ? 1 : 0);
  }
  Card plain;
  plain.setOnClick([] {});
  plain.setOnClick({});
  EXPECT_EQ(plain.cursor().shape(), Qt::ArrowCursor);
}

// A card that takes clicks is reached with Tab and clicked with Enter or Space; a plain one is
// no Tab stop.
TEST(Card, ThatTakesClicksIsAKeyboardStopToo) {
  Card card;
  EXPECT_EQ(card.focusPolicy(), Qt::NoFocus);
  int clicks = 0;
  card.setOnClick([&clicks] { ++clicks; });
  EXPECT_EQ(card.focusPolicy(), Qt::TabFocus);
  card.resize(200, 100);
  card.show();
  QApplication::setActiveWindow(&card);
  card.setFocus(Qt::TabFocusReason);
  QTest::keyClick(&card, Qt::Key_Return);
  QTest::keyClick(&card, Qt::Key_Space);
  QTest::keyClick(&card, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(clicks, 2);
  card.setOnClick({});
  EXPECT_EQ(card.focusPolicy(), Qt::NoFocus);
}

TEST(EmptyState, ActionButtonCallsItsActionAndIsAbsentWithoutOne) {
  int calls = 0;
  EmptyState withAction({.icon = AppIcons::search,
                         .title = QStringLiteral("No results"),
                         .message = QStringLiteral("Try another name"),
                         .actionText = QStringLiteral("Search again"),
                         .onAction = [&calls] { ++calls; }});
  ASSERT_NE(withAction.actionButton(), nullptr);
  EXPECT_EQ(withAction.actionButton()->text(), "Search again");
  withAction.actionButton()->click();
  EXPECT_EQ(calls, 1);

  // A text without a function (or the other way round) makes no button that does nothing.
  EmptyState textOnly({.icon = AppIcons::search, .title = QStringLiteral("x"), .actionText = QStringLiteral("Go")});
  EXPECT_EQ(textOnly.actionButton(), nullptr);
  EmptyState functionOnly({.icon = AppIcons::search, .title = QStringLiteral("x"), .onAction = [] {}});
  EXPECT_EQ(functionOnly.actionButton(), nullptr);
}

// Built and shown inside a screen, no part of it ever opens as a window of its own (which
// would take the keyboard from the main window).
TEST(EmptyState, OpensNoWindowOfItsOwn) {
  int windowsShown = 0;
  struct WindowWatch : QObject {
    int* shown;
    explicit WindowWatch(int* count) : shown(count) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
        ++*shown;
      }
      return false;
    }
  } watch(&windowsShown);
  qApp->installEventFilter(&watch);
  QWidget screen;
  auto* layout = new QVBoxLayout(&screen);
  layout->addWidget(new EmptyState({.icon = AppIcons::search, .title = QStringLiteral("None"),
                                    .message = QStringLiteral("Try another folder")}));
  screen.show();
  qApp->removeEventFilter(&watch);
  EXPECT_EQ(windowsShown, 1) << "the screen only";
}

TEST(EmptyState, ShowsOutsideTextAsItIs) {
  EmptyState state({.icon = AppIcons::error, .title = QStringLiteral("Failed")});
  state.setMessage(QStringLiteral("<b>D:\\a&b</b>"));
  EXPECT_EQ(state.message(), "<b>D:\\a&b</b>");
  for (const QLabel* label : state.findChildren<QLabel*>()) {
    if (label->text() == state.message()) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
  }
}

// The columns of `a` and `b` (pictures of one size) in which any pixel differs.
std::vector<int> differingColumns(const QImage& a, const QImage& b) {
  std::vector<int> columns;
  for (int x = 0; x < a.width(); ++x) {
    for (int y = 0; y < a.height(); ++y) {
      if (a.pixel(x, y) != b.pixel(x, y)) {
        columns.push_back(x);
        break;
      }
    }
  }
  return columns;
}

TEST(PrimaryButton, WhileBusyTheSpinnerTakesTheIconsPlaceAndTheTextStaysPut) {
  QWidget root;
  applyTheme(&root, AppTheme::dark());
  auto* button = new PrimaryButton(QStringLiteral("Cleaning..."), AppIcons::cleaningServices, &AppPalette::accent, &root);
  button->adjustSize();
  root.show();
  const QImage idle = button->grab().toImage();
  button->setBusy(true);
  const QIcon spinner = button->icon();
  const QImage busy = button->grab().toImage();
  ASSERT_EQ(busy.size(), idle.size()) << "the button changed its size";
  // Only the icon's square changed: the text was neither moved nor drawn over.
  const std::vector<int> changed = differingColumns(idle, busy);
  ASSERT_FALSE(changed.empty()) << "no spinner was drawn";
  EXPECT_LE(changed.back() - changed.front(), button->iconSize().width() + 2);
  EXPECT_LT(changed.back(), button->width() / 2);

  applyTheme(&root, AppTheme::light());
  EXPECT_EQ(button->icon().cacheKey(), spinner.cacheKey()) << "the restyle put the icon back over the spinner";
  button->setBusy(false);
  EXPECT_NE(button->icon().cacheKey(), spinner.cacheKey());
  EXPECT_FALSE(button->icon().isNull());
}

}  // namespace
}  // namespace volmera
