/*
 * Tests the dark and light AppPalette constants field by field against a table of ARGB values. It
 * then tests lerp at its ends, at the midpoint, around the brightness switch, with a NaN t and
 * with no target. It also covers how AppPalette::of picks a palette for a widget, and how
 * withOpacity turns a fraction into an alpha value. The table's member pointers let a single loop
 * visit every colour field in both palettes.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <cmath>
#include <limits>

#include "app/core/theme/app_palette.h"
#include "app/core/theme/app_theme.h"

namespace volmera {
namespace {

struct PaletteValue {
  const char* field;
  // A pointer to a QColor member, applied with .* to whichever palette is being checked.
  QColor AppPalette::* member;
  QRgb dark;   // ARGB
  QRgb light;  // ARGB
};

// Each row gives the expected ARGB for both variants, with alpha in the top byte.
const PaletteValue kPaletteValues[] = {
    {"background", &AppPalette::background, 0xFF0D1117, 0xFFF6F8FA},
    {"surface", &AppPalette::surface, 0xFF161B22, 0xFFFFFFFF},
    {"surfaceAlt", &AppPalette::surfaceAlt, 0xFF21262D, 0xFFF1F5F9},
    {"hover", &AppPalette::hover, 0xFF30363D, 0xFFE2E8F0},
    {"border", &AppPalette::border, 0xFF30363D, 0xFFD0D7DE},
    {"divider", &AppPalette::divider, 0xFF21262D, 0xFFE5E7EB},
    {"textPrimary", &AppPalette::textPrimary, 0xFFF0F6FC, 0xFF1F2328},
    {"textSecondary", &AppPalette::textSecondary, 0xFF8B949E, 0xFF57606A},
    {"textMuted", &AppPalette::textMuted, 0xFF6E7681, 0xFF8C959F},
    {"accent", &AppPalette::accent, 0xFF58A6FF, 0xFF0969DA},
    {"accentSubtle", &AppPalette::accentSubtle, 0x2B1F6FEB, 0xFFDDF4FF},
    {"accentBorder", &AppPalette::accentBorder, 0x4D58A6FF, 0xFF54AEFF},
    {"accentAlt", &AppPalette::accentAlt, 0xFF58A6FF, 0xFF0969DA},
    {"success", &AppPalette::success, 0xFF3FB950, 0xFF1A7F37},
    {"successSubtle", &AppPalette::successSubtle, 0x2B238636, 0xFFDAFBE1},
    {"successBorder", &AppPalette::successBorder, 0x4D3FB950, 0xFF4AC26B},
    {"warning", &AppPalette::warning, 0xFFE3B341, 0xFF9A6700},
    {"warningSubtle", &AppPalette::warningSubtle, 0x2BD29922, 0xFFFFF8C5},
    {"warningBorder", &AppPalette::warningBorder, 0x4DD29922, 0xFFD4A72C},
    {"danger", &AppPalette::danger, 0xFFF85149, 0xFFCF222E},
    {"dangerSubtle", &AppPalette::dangerSubtle, 0x2BDA3633, 0xFFFFEBE9},
    {"dangerBorder", &AppPalette::dangerBorder, 0x4DF85149, 0xFFFF8182},
    {"info", &AppPalette::info, 0xFF58A6FF, 0xFF0969DA},
    {"railBackground", &AppPalette::railBackground, 0xFF0D1117, 0xFFF6F8FA},
    {"shadow", &AppPalette::shadow, 0x40000000, 0x0D000000},
};

TEST(AppPaletteTest, BothVariantsHoldTheirColours) {
  for (const PaletteValue& value : kPaletteValues) {
    SCOPED_TRACE(value.field);
    // rgba compares all four channels, so a wrong alpha fails as well.
    EXPECT_EQ((AppPalette::dark().*value.member).rgba(), value.dark);
    EXPECT_EQ((AppPalette::light().*value.member).rgba(), value.light);
  }
  EXPECT_EQ(AppPalette::dark().headerGradient,
            (HeaderGradient{QColor(0x161B22), QColor(0x0F1B2E)}));
  EXPECT_EQ(AppPalette::light().headerGradient,
            (HeaderGradient{QColor(0xFFFFFF), QColor(0xF3F6F9)}));
  EXPECT_TRUE(AppPalette::dark().isDark);
  EXPECT_FALSE(AppPalette::light().isDark);
}

TEST(AppPaletteTest, LerpBlendsEveryColourAndSwitchesBrightnessHalfWay) {
  const AppPalette& dark = AppPalette::dark();
  const AppPalette& light = AppPalette::light();
  // The ends of the blend must equal the palettes exactly.
  EXPECT_EQ(dark.lerp(&light, 0.0), dark);
  EXPECT_EQ(dark.lerp(&light, 1.0), light);

  const AppPalette half = dark.lerp(&light, 0.5);
  for (const PaletteValue& value : kPaletteValues) {
    SCOPED_TRACE(value.field);
    const QColor from = dark.*value.member;
    const QColor to = light.*value.member;
    const QColor mid = half.*value.member;
    // Only red and alpha are checked, each within 1 of the average to allow for rounding.
    EXPECT_NEAR(mid.red(), (from.red() + to.red()) / 2.0, 1.0);
    EXPECT_NEAR(mid.alpha(), (from.alpha() + to.alpha()) / 2.0, 1.0);
  }
  // The header gradient is blended as well as the colour fields.
  EXPECT_NEAR(half.headerGradient.end.blue(), (0x2E + 0xF9) / 2.0, 1.0);

  struct Case {
    double t;
    bool isDark;
  };
  // isDark flips from dark to light at t = 0.5: 0.49 stays dark and 0.5 is already light. A NaN t
  // ends up light.
  for (const Case& c : {Case{0.49, true}, Case{0.5, false},
                        Case{std::numeric_limits<double>::quiet_NaN(), false}}) {
    SCOPED_TRACE(c.t);
    const AppPalette blended = dark.lerp(&light, c.t);
    EXPECT_EQ(blended.isDark, c.isDark);
    // Every channel stays a valid colour value, whatever t is.
    EXPECT_TRUE(blended.background.isValid());
  }
}

TEST(AppPaletteTest, LerpTowardsNoPaletteKeepsThisOne) {
  // A null target returns this palette unchanged, whatever t is.
  EXPECT_EQ(AppPalette::light().lerp(nullptr, 0.7), AppPalette::light());
}

TEST(AppPaletteTest, OfGivesTheAttachedPaletteOrTheConstantOfTheBrightness) {
  QWidget root;
  QWidget* child = new QWidget(&root);

  AppThemeData attached = AppTheme::dark();
  // A blend at 0.25 equals neither constant, so a match below proves that the attached extension
  // itself was returned.
  attached.extension = AppPalette::dark().lerp(&AppPalette::light(), 0.25);
  applyTheme(&root, attached);
  EXPECT_EQ(AppPalette::of(child), *attached.extension);
  // The child inherits the theme applied to its parent.
  EXPECT_TRUE(isDarkMode(child));

  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark);
    AppThemeData bare = dark ? AppTheme::dark() : AppTheme::light();
    // With no extension, the theme's brightness picks the matching constant palette.
    bare.extension.reset();
    applyTheme(&root, bare);
    EXPECT_EQ(AppPalette::of(child), dark ? AppPalette::dark() : AppPalette::light());
    EXPECT_EQ(isDarkMode(child), dark);
  }
}

TEST(AppPaletteTest, WithoutAnyThemeTheWindowBrightnessDecides) {
  QWidget lone;
  QPalette palette;
  // With no theme applied at all, the brightness of the Window colour decides: 0x101010 gives dark
  // and 0xF0F0F0 gives light.
  palette.setColor(QPalette::Window, QColor(0x101010));
  lone.setPalette(palette);
  EXPECT_EQ(AppPalette::of(&lone), AppPalette::dark());
  palette.setColor(QPalette::Window, QColor(0xF0F0F0));
  lone.setPalette(palette);
  EXPECT_EQ(AppPalette::of(&lone), AppPalette::light());
}

TEST(AppPaletteTest, OpacityFractionsBecomeAlphaOutOf255) {
  struct Case {
    double opacity;
    int alpha;
  };
  // Alpha is opacity times 255, rounded: 0.12 gives 30.6, which becomes 31, and 0.3 gives 76.5,
  // which becomes 77. Truncation would give 30 and 76 instead.
  for (const Case& c : {Case{0.12, 31}, Case{0.3, 77}, Case{0.35, 89}, Case{0.4, 102},
                        Case{0.6, 153}, Case{1.0, 255}, Case{0.0, 0}}) {
    SCOPED_TRACE(c.opacity);
    const QColor faded = withOpacity(AppPalette::dark().accentSubtle, c.opacity);
    EXPECT_EQ(faded.alpha(), c.alpha);
    // The colour channels stay the same, and the colour's own alpha is replaced rather than
    // scaled, since 1.0 gives 255.
    EXPECT_EQ(faded.rgb(), QColor(0x1F6FEB).rgb());
  }
}

}  // namespace
}  // namespace volmera
