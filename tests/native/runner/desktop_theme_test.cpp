/*
 * Checks how a color-scheme number maps to the light-theme value. It also checks that on a
 * platform other than xcb the read answers at once with nothing, and that dark mode needs no
 * native window.
 */
#include "native/runner/desktop_theme.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>

namespace volmera_host {
namespace {

TEST(DesktopTheme, ColorSchemeMapsToTheLightThemeValue) {
  EXPECT_EQ(AppsUseLightThemeFromColorScheme(1), 0u);  // prefer dark
  EXPECT_EQ(AppsUseLightThemeFromColorScheme(2), 1u);  // prefer light
  EXPECT_EQ(AppsUseLightThemeFromColorScheme(0), std::nullopt);  // no preference: leave the title bar alone
  EXPECT_EQ(AppsUseLightThemeFromColorScheme(7), std::nullopt);
}

TEST(DesktopTheme, WithoutAWindowManagerThereIsNothingToReadOrSet) {
  ASSERT_NE(QGuiApplication::platformName(), "xcb");
  // The outer optional tells a callback that never ran apart from one that ran with no value.
  std::optional<std::optional<uint32_t>> read;
  QObject context;
  ReadAppsUseLightTheme(&context, [&](std::optional<uint32_t> value) { read = value; });
  ASSERT_TRUE(read.has_value()) << "nothing to ask: answered at once";
  EXPECT_EQ(*read, std::nullopt);
  QWidget window;
  SetImmersiveDarkMode(&window, true);
  EXPECT_FALSE(window.testAttribute(Qt::WA_WState_Created)) << "no native window was needed";
}

}  // namespace
}  // namespace volmera_host
