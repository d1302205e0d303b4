// Controls whose look is a style sheet show the focus with the theme's outline: 1.5 pixels
// round their edge, painted over them, and nothing inside them moves when the focus arrives.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "app/core/theme/app_theme.h"
#include "app/widgets/buttons.h"
#include "app/widgets/chips.h"
#include "app/widgets/focus_mark.h"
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

// Every focus mark stands out from what lies round it at least three to one, in both themes:
// the outline on a filled button against its fill, the accent outline (fields, check boxes, menu
// entries) against the surfaces it is drawn on.
TEST(FocusOutline, StandsOutThreeToOneFromItsNeighboursInBothThemes) {
  for (const AppPalette* palette : {&AppPalette::dark(), &AppPalette::light()}) {
    SCOPED_TRACE(palette->isDark ? "dark" : "light");
    for (QColor AppPalette::* fill : {&AppPalette::accent, &AppPalette::success, &AppPalette::danger,
                                      &AppPalette::warning, &AppPalette::info}) {
      const QColor color = palette->*fill;
      EXPECT_GE(contrastRatio(focusMarkOn(color), color), 3.0) << "on the fill " << color.name().toStdString();
    }
    for (QColor AppPalette::* ground : {&AppPalette::background, &AppPalette::surface, &AppPalette::surfaceAlt}) {
      EXPECT_GE(contrastRatio(palette->accent, palette->*ground), 3.0) << "on " << (palette->*ground).name().toStdString();
    }
  }
  EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatio(QColor(0x777777), QColor(0x777777)), 1.0, 1e-9);
}

}  // namespace
}  // namespace volmera
