// The app's style draws what the style sheet cannot: check boxes with a 1.5-pixel outline, and
// tooltips with a soft shadow under them where the desktop can show one.
#include "app/core/theme/app_style.h"

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolTip>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "app/core/theme/app_theme.h"

namespace volmera {
namespace {

// How much of `ink` lies on a line of pixels over `background`, in pixels: a 1-pixel line
// drawn exactly on the pixel grid gives 1, a 1.5-pixel one spread over two pixels 1.5.
double inkAlong(const QImage& image, int y, int fromX, int toX, const QColor& background, const QColor& ink) {
  double total = 0;
  for (int x = fromX; x < toX; ++x) {
    const QColor seen = image.pixelColor(x, y);
    total += (seen.redF() - background.redF()) / (ink.redF() - background.redF());
  }
  return total;
}

TEST(AppStyleTest, ACheckBoxHasAOutlineOfOneAndAHalfPixelsAndATickedOneIsFilled) {
  QWidget root;
  applyTheme(&root, AppTheme::dark());
  const AppPalette palette = AppPalette::dark();
  auto* box = new QCheckBox(&root);
  root.resize(60, 40);
  box->move(10, 10);
  root.setAutoFillBackground(true);
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));

  QImage image = root.grab().toImage();
  QStyleOptionButton option;
  option.initFrom(box);
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).translated(box->pos());
  EXPECT_EQ(indicator.size(), QSize(18, 18));
  const QColor background = image.pixelColor(2, 2);
  const int middle = indicator.center().y();
  EXPECT_NEAR(inkAlong(image, middle, indicator.left(), indicator.left() + 4, background, palette.textSecondary), 1.5, 0.3);
  EXPECT_EQ(image.pixelColor(indicator.center()), background) << "an unticked box is see-through";

  box->setChecked(true);
  image = root.grab().toImage();
  EXPECT_EQ(image.pixelColor(indicator.left() + 2, middle), palette.accent);
}

TEST(AppStyleTest, TooltipsCastTheirShadowOnlyWhereTheDesktopShowsIt) {
  for (const bool always : {false, true}) {
    SCOPED_TRACE(always);
    // The style sheet's margin for the shadow follows the style, which the theme reads.
    QApplication::setStyle(new AppStyle(always ? AppStyle::TooltipShadows::always
                                               : AppStyle::TooltipShadows::whenComposited));
    QWidget root;
    applyTheme(&root, AppTheme::dark());
    root.resize(200, 100);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QToolTip::showText(root.mapToGlobal(QPoint(20, 20)), QStringLiteral("Open in Explorer"), &root);
    QWidget* tip = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible()) tip = widget;
      }
      return tip != nullptr;
    }));
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(tip->graphicsEffect());
    // The offscreen platform composes nothing: there the tooltip stays a plain box.
    ASSERT_EQ(shadow != nullptr, always);
    EXPECT_EQ(tip->testAttribute(Qt::WA_TranslucentBackground), always);
    if (always) {
      EXPECT_EQ(shadow->blurRadius(), kTooltipShadowBlur);
      EXPECT_EQ(shadow->offset(), QPointF(0, kTooltipShadowOffset));
      EXPECT_EQ(shadow->color(), QColor(0, 0, 0, 51));
      // The box stands inside the see-through margin that the shadow falls in.
      const QImage image = tip->grab().toImage();
      EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the margin's corner is see-through";
      EXPECT_GT(image.pixelColor(image.width() / 2, image.height() - 3).alpha(), 0) << "the shadow under the box";
      EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 255) << "the box itself";
    }
    QToolTip::hideText();
    // The next tooltip gets a window of its own, polished by the style then in use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QApplication::setStyle(new AppStyle);
}

}  // namespace
}  // namespace volmera
