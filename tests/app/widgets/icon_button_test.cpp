/*
 * Checks that an IconButton built with size 18 comes out 30 by 30 with its tooltip, and that
 * marking it as under the pointer changes the colour of pixel (8, 4), so the hover fill shows.
 */
#include "app/widgets/icon_glyph.h"

#include <QApplication>
#include <QFontDatabase>

#include <gtest/gtest.h>

namespace volmera {
namespace {

TEST(IconButton, IsNarrowAndFillsUnderThePointer) {
  QFontDatabase::addApplicationFont(
      "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
  QWidget window;
  auto* button = new IconButton(AppIcons::close, &AppPalette::textSecondary, "Deselect", 18, &window);
  window.resize(200, 200);
  button->move(80, 80);
  window.show();
  QApplication::processEvents();
  // The real pointer could already be over the button, so the attribute is cleared before the
  // unhovered baseline pixel is sampled.
  button->setAttribute(Qt::WA_UnderMouse, false);  // wherever the pointer happens to be
  EXPECT_EQ(button->size(), QSize(30, 30));
  EXPECT_EQ(button->toolTip(), "Deselect");
  // grab() renders the widget as it is now, so this pixel reflects the attribute just cleared.
  const QColor corner = button->grab().toImage().pixelColor(8, 4);
  button->setAttribute(Qt::WA_UnderMouse, true);  // what the pointer's arrival sets
  button->update();
  EXPECT_NE(button->grab().toImage().pixelColor(8, 4), corner) << "no hover fill";
}

}  // namespace
}  // namespace volmera
