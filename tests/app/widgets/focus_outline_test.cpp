// Controls whose look is a style sheet show the focus with the theme's outline: 1.5 pixels
// round their edge, painted over them, and nothing inside them moves when the focus arrives.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/theme/app_theme.h"
#include "app/widgets/buttons.h"
#include "app/widgets/chips.h"
#include "app/core/theme/focus_mark.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/search_field.h"

namespace volmera {
namespace {

// How much of pixel `after` the outline covers, from 0 (what was there before shows) to 1 (all
// outline), where the outline is drawn in `ink` (perhaps see-through) over `before`.
double coverage(const QColor& before, const QColor& after, const QColor& ink) {
  const std::array<double, 3> was = {before.redF(), before.greenF(), before.blueF()};
  const std::array<double, 3> is = {after.redF(), after.greenF(), after.blueF()};
  const std::array<double, 3> outline = {ink.redF(), ink.greenF(), ink.blueF()};
  // Judged on the channel where the outline differs most from what lies under it.
  size_t channel = 0;
  for (size_t c = 1; c < 3; ++c) {
    if (std::abs(outline[c] - was[c]) > std::abs(outline[channel] - was[channel])) channel = c;
  }
  return (is[channel] - was[channel]) / (ink.alphaF() * (outline[channel] - was[channel]));
}

// A field holding a text to see move; read-only, so that no cursor blinks in it.
QLineEdit* shownText(QLineEdit* field) {
  field->setText("Photos");
  field->setReadOnly(true);
  return field;
}

struct Case {
  const char* name;
  std::function<QWidget*()> make;
  QColor AppPalette::* ink;  // the outline's colour; none: the one that stands out on the accent fill
  int radius = 8;            // the control's corners, where the outline curves inward
};

TEST(FocusOutline, IsOneAndAHalfPixelsRoundTheEdgeAndMovesNothingInside) {
  QFontDatabase::addApplicationFont(
      "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
  const AppPalette palette = AppPalette::dark();
  const Case cases[] = {
      {"filled button", [] { return new PrimaryButton("Scan Now"); }, nullptr},
      {"outlined button", [] { return new SecondaryButton("Cancel"); }, &AppPalette::textPrimary},
      {"link button", [] { return new LinkButton("View Full Activity"); }, &AppPalette::accent},
      {"icon button", [] { return new IconButton(AppIcons::close, &AppPalette::textSecondary, "Close", 18); },
       &AppPalette::textPrimary},
      {"choice chip", [] { return new ChoiceChip("Images"); }, &AppPalette::textPrimary, ChoiceChip::kCornerRadius},
      {"chosen choice chip", [] {
         auto* chip = new ChoiceChip("Images");
         chip->setChecked(true);
         return chip;
       }, nullptr, ChoiceChip::kCornerRadius},
      {"text field of its own sheet", [] { return shownText(searchField("Search")); }, &AppPalette::accent},
      {"text field of the theme's sheet", [] { return shownText(new QLineEdit); }, &AppPalette::accent},
      {"check box", [] { return new QCheckBox("Browser Cache"); }, &AppPalette::accent, 4},
      {"drop-down", [] {
         auto* box = new QComboBox;
         box->addItem("All Time");
         return box;
       }, &AppPalette::accent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget root;
    applyTheme(&root, AppTheme::dark());
    root.setAutoFillBackground(true);
    QWidget* control = c.make();
    control->setParent(&root);
    control->setFocusPolicy(Qt::StrongFocus);
    control->move(20, 20);
    control->resize(control->sizeHint().expandedTo(QSize(140, 0)).boundedTo(QSize(240, 200)));
    root.resize(control->width() + 40, control->height() + 40);
    root.show();
    QApplication::setActiveWindow(&root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    control->clearFocus();
    control->setAttribute(Qt::WA_UnderMouse, false);  // wherever the pointer happens to be
    QApplication::processEvents();
    const QSize hintBefore = control->sizeHint();
    const QImage before = root.grab(control->geometry()).toImage();
    // As after Tab, which marks the window as driven by keys; but not by Tab itself, which would
    // also select a field's text.
    root.setAttribute(Qt::WA_KeyboardFocusChange);
    control->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(control->hasFocus());
    QApplication::processEvents();
    const QImage after = root.grab(control->geometry()).toImage();

    ASSERT_NE(before, after) << "no focus shown";
    EXPECT_EQ(control->sizeHint(), hintBefore) << "the focus changes the control's size";
    // Inside the outline, the text, icon and padding are where they were, and no second frame
    // stands there.
    const auto inCorner = [&](int x, int y) {
      const int corner = c.radius + 2;
      return (x < corner || x >= after.width() - corner) && (y < corner || y >= after.height() - corner);
    };
    int moved = 0;
    for (int y = 2; y < after.height() - 2; ++y) {
      for (int x = 2; x < after.width() - 2; ++x) {
        if (!inCorner(x, y) && before.pixel(x, y) != after.pixel(x, y)) ++moved;
      }
    }
    EXPECT_EQ(moved, 0) << "pixels inside the outline changed with the focus";
    // Across the straight left edge, halfway down: one pixel covered whole, the next by half.
    const QColor ink = c.ink != nullptr ? palette.*c.ink : focusMarkOn(palette.accent);
    const int middle = after.height() / 2;
    double width = 0;
    for (int x = 0; x < 3; ++x) width += coverage(before.pixelColor(x, middle), after.pixelColor(x, middle), ink);
    EXPECT_NEAR(width, 1.5, 0.2);
  }
}

// The mark's width across the left edge of `area` halfway down: one pixel covered whole, the
// next by half.
double markWidthAt(const QImage& before, const QImage& after, const QRect& area, const QColor& ink) {
  const int y = area.center().y();
  double width = 0;
  for (int x = area.left(); x < area.left() + 3; ++x) {
    width += coverage(before.pixelColor(x, y), after.pixelColor(x, y), ink);
  }
  return width;
}

// A tab bar and a menu hold many entries: the mark stands round the one the keys reached only.
TEST(FocusOutline, MarksTheTabAndTheMenuEntryTheKeysReached) {
  const AppPalette palette = AppPalette::dark();
  QWidget root;
  applyTheme(&root, AppTheme::dark());
  root.setAutoFillBackground(true);
  auto* tabs = new QTabBar(&root);
  tabs->addTab("Overview");
  tabs->addTab("Processes");
  tabs->setFocusPolicy(Qt::StrongFocus);
  tabs->move(20, 20);
  tabs->resize(tabs->sizeHint());
  root.resize(tabs->width() + 40, tabs->height() + 40);
  root.show();
  QApplication::setActiveWindow(&root);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
  tabs->setCurrentIndex(1);
  tabs->clearFocus();
  QApplication::processEvents();
  const QImage tabsBefore = tabs->grab().toImage();
  root.setAttribute(Qt::WA_KeyboardFocusChange);
  tabs->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(tabs->hasFocus());
  QApplication::processEvents();
  const QImage tabsAfter = tabs->grab().toImage();
  EXPECT_EQ(tabsBefore.copy(tabs->tabRect(0)), tabsAfter.copy(tabs->tabRect(0))) << "the tab not chosen changed";
  EXPECT_NEAR(markWidthAt(tabsBefore, tabsAfter, tabs->tabRect(1), palette.accent), 1.5, 0.2);

  auto* menu = new QMenu(&root);
  menu->addAction("Open");
  menu->addAction("Recycle");
  menu->popup(root.mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  menu->setActiveAction(nullptr);
  QApplication::processEvents();
  const QImage menuBefore = menu->grab().toImage();
  QAction* second = menu->actions().at(1);
  menu->setActiveAction(second);
  QApplication::processEvents();
  const QImage menuAfter = menu->grab().toImage();
  const QRect first = menu->actionGeometry(menu->actions().at(0));
  EXPECT_EQ(menuBefore.copy(first), menuAfter.copy(first)) << "the entry not reached changed";
  // Drawn over the entry's hover fill.
  const QRect entry = menu->actionGeometry(second);
  const QImage hovered = menuAfter;
  EXPECT_NEAR(markWidthAt(menuBefore, menuAfter, entry, palette.accent), 1.5, 0.4);
  EXPECT_GE(contrastRatio(hovered.pixelColor(entry.left(), entry.center().y()),
                          hovered.pixelColor(entry.left() + 6, entry.center().y())),
            3.0);
  menu->close();

  // A drop-down's list fills the entry the keys reached with the accent.
  auto* box = new QComboBox(&root);
  box->addItems({"All Time", "Last 7 Days"});
  box->showPopup();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box->view()->window()));
  const QPalette list = box->view()->palette();
  EXPECT_GE(contrastRatio(list.color(QPalette::Highlight), list.color(QPalette::Base)), 3.0);
  EXPECT_GE(contrastRatio(list.color(QPalette::HighlightedText), list.color(QPalette::Highlight)), 4.5);
  box->hidePopup();
}

// Every kind of control's focus mark against what it is drawn over (the pixels it changes),
// in both themes. A mark drawn inside a filled control stands on the fill; one round a control
// on the page stands on the page, its card or the input fill; one over a hover or selection
// fill on that fill.
TEST(FocusOutline, StandsOutThreeToOneFromItsNeighboursInBothThemes) {
  using Colour = std::function<QColor(const AppPalette&)>;
  const auto role = [](QColor AppPalette::* member) { return Colour([member](const AppPalette& p) { return p.*member; }); };
  const auto onFill = [](QColor AppPalette::* fill) {
    return Colour([fill](const AppPalette& p) { return focusMarkOn(p.*fill); });
  };
  // A see-through fill as it shows on the card under it.
  const auto blended = [](QColor AppPalette::* fill, double opacity) {
    return Colour([fill, opacity](const AppPalette& p) {
      const QColor top = p.*fill;
      return lerpColor(p.surface, top, top.alphaF() * opacity);
    });
  };
  // A fill the dark theme tints and the light one shows whole.
  const auto themed = [](Colour dark, Colour light) {
    return Colour([dark, light](const AppPalette& p) { return p.isDark ? dark(p) : light(p); });
  };
  const Colour background = role(&AppPalette::background);
  const Colour surface = role(&AppPalette::surface);
  const Colour surfaceAlt = role(&AppPalette::surfaceAlt);
  const Colour hover = role(&AppPalette::hover);
  struct Kind {
    const char* name;
    Colour mark;
    std::vector<Colour> grounds;
  };
  const std::vector<Kind> kinds = {
      {"filled button, accent", onFill(&AppPalette::accent), {role(&AppPalette::accent)}},
      {"filled button, success", onFill(&AppPalette::success), {role(&AppPalette::success)}},
      {"filled button, danger", onFill(&AppPalette::danger), {role(&AppPalette::danger)}},
      {"filled button, warning", onFill(&AppPalette::warning), {role(&AppPalette::warning)}},
      {"filled button, info", onFill(&AppPalette::info), {role(&AppPalette::info)}},
      {"outlined button", role(&AppPalette::textPrimary), {background, surface, surfaceAlt}},
      {"outlined accent button", role(&AppPalette::accent), {background, surface, blended(&AppPalette::accent, 0.1)}},
      {"link and text button", role(&AppPalette::accent), {background, surface, hover}},
      {"icon button", role(&AppPalette::textPrimary), {background, surface, hover}},
      {"choice chip", role(&AppPalette::textPrimary), {surfaceAlt, hover}},
      {"chosen choice chip", onFill(&AppPalette::accent), {role(&AppPalette::accent)}},
      {"tab", role(&AppPalette::accent), {background, surface, hover}},
      {"text field, drop-down, spin box", role(&AppPalette::accent), {background, surface, surfaceAlt}},
      {"check box", role(&AppPalette::accent), {background, surface, surfaceAlt}},
      {"switch", role(&AppPalette::textPrimary), {surface, surfaceAlt, themed(blended(&AppPalette::accent, 0.35),
                                                                                 role(&AppPalette::accent))}},
      {"theme card", role(&AppPalette::textPrimary), {surfaceAlt, themed(blended(&AppPalette::accent, 0.12),
                                                                         role(&AppPalette::accentSubtle))}},
      {"menu entry", role(&AppPalette::accent), {surface, hover}},
      {"list row", role(&AppPalette::accent), {background, surface, hover, blended(&AppPalette::accentSubtle, 1)}},
      {"side rail entry", role(&AppPalette::accent), {role(&AppPalette::railBackground), hover}},
      {"card", role(&AppPalette::accent), {background, surface}},
      {"map tile", role(&AppPalette::accent), {background, surface}},
  };
  for (const AppPalette* palette : {&AppPalette::dark(), &AppPalette::light()}) {
    SCOPED_TRACE(palette->isDark ? "dark" : "light");
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(kind.name);
      const QColor mark = kind.mark(*palette);
      for (const Colour& ground : kind.grounds) {
        const QColor colour = ground(*palette);
        EXPECT_GE(contrastRatio(mark, colour), 3.0) << mark.name().toStdString() << " on " << colour.name().toStdString();
      }
    }
  }
  EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatio(QColor(0x777777), QColor(0x777777)), 1.0, 1e-9);
}

}  // namespace
}  // namespace volmera
