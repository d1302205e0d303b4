#include <QApplication>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include "app/core/theme/app_fonts.h"
#include "app/widgets/themed_label.h"

namespace volmera {
namespace {

// Given the width it asks for, a label shows its whole text: the cut is for a narrower one.
TEST(ElidedLabelTest, TheWidthItAsksForHoldsTheWholeText) {
  ElidedLabel label;
  const QFont fonts[] = {uiFont(14, QFont::DemiBold), uiFont(13, QFont::Normal), uiFont(11, QFont::Bold)};
  for (const QFont& font : fonts) {
    label.setFont(font);
    for (const QString text : {"User Temporary Files", "Crash Dumps & Error Reports", "DirectX Shader Cache",
                               "Windows Update Cache", "Mozilla Firefox Cache", "Logs", "WWWWWWWWWW"}) {
      SCOPED_TRACE(text.toStdString() + " at " + std::to_string(font.pixelSize()) + " px");
      label.setText(text);
      EXPECT_EQ(label.fontMetrics().elidedText(text, Qt::ElideRight, label.sizeHint().width()), text);
      EXPECT_NE(label.fontMetrics().elidedText(text, Qt::ElideRight, label.sizeHint().width() / 2), text)
          << "half the width cuts it";
    }
  }
}

}  // namespace
}  // namespace volmera
