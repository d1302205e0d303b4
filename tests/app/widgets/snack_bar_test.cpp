/*
 * Checks how a snack bar sizes and places itself over a window. A bar is as wide as its text, up
 * to SnackBar::kMaxWidth and the window's width less its margins, and wraps only text that does
 * not fit, even where the text has no spaces to break at. Each bar is centred across the window,
 * stands kWindowMargin above its bottom edge and stays there when the window is resized. A bar
 * also lets mouse clicks pass through.
 */
#include "app/widgets/snack_bar.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace volmera {
namespace {

TEST(SnackBar, IsAsWideAsItsTextUpToTheLimitAndWrapsInsideAPath) {
  QWidget window;
  window.resize(1280, 800);
  window.show();
  // A path with no spaces, so the long case must break inside the path.
  const QString path = "D:\\Users\\someone\\Documents\\Projects\\archive\\2024\\reports\\quarterly\\final\\summary.pdf";
  struct Case {
    QString text;
    bool oneLine;
  };
  const Case cases[] = {
      {"Copied path: D:\\a.txt", true},
      {"Moved \"Windows10_Install_Media_Backup.iso\" (4.7 GB) to Recycle Bin", true},
      {"Copied path: " + path + path, false},
  };
  // A bar showing one character gives the height of a single line, which the cases compare
  // against.
  SnackBar reference(&window, "x", Qt::black);
  const int oneLineHeight = reference.height();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    SnackBar* bar = showSnackBar(&window, c.text, Qt::black, 4000);
    const int textWidth = bar->fontMetrics().horizontalAdvance(c.text);
    EXPECT_LE(bar->width(), SnackBar::kMaxWidth);
    // Equal height to the reference is how a bar counts as one line.
    EXPECT_EQ(bar->height() == oneLineHeight, c.oneLine);
    if (c.oneLine) {
      EXPECT_GE(bar->width(), textWidth) << "never wrapped while it fits";
    }
    // The centres may differ by a pixel when the two widths differ by an odd number.
    EXPECT_NEAR(bar->x() + bar->width() / 2.0, window.width() / 2.0, 1.0);
    // QRect::bottom() is the last pixel row, one less than y + height, hence the + 1.
    EXPECT_EQ(bar->geometry().bottom() + 1, window.height() - SnackBar::kWindowMargin);
    delete bar;
  }
}

TEST(SnackBar, StaysAtTheBottomOfANarrowWindowAndTakesNoClicks) {
  QWidget window;
  window.resize(300, 400);
  window.show();
  SnackBar* bar = showSnackBar(&window, "Moved \"a rather long file name.bin\" (1.2 GB) to Recycle Bin", Qt::black, 4000);
  // At 300 wide, the window and not kMaxWidth sets the limit: 300 - 2 x kWindowMargin.
  EXPECT_LE(bar->width(), 300 - 2 * SnackBar::kWindowMargin);
  window.resize(500, 700);
  // Lets the bar handle the resize before its place is read.
  QApplication::processEvents();
  EXPECT_EQ(bar->geometry().bottom() + 1, 700 - SnackBar::kWindowMargin);
  EXPECT_TRUE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
}

}  // namespace
}  // namespace volmera
