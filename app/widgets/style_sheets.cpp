#include "app/widgets/style_sheets.h"

#include <QWidget>

#include "app/core/theme/app_palette.h"

namespace volmera {

QString cssColor(const QColor& color) {
  return QString("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

void setStyleIfChanged(QWidget* widget, const QString& sheet) {
  if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

QString filledButtonStyle(const QColor& fill, int paddingY, int paddingX) {
  // The focus ring takes its width from the padding, so the button keeps its size.
  return QString("QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: %4px %5px; "
                 "font-weight: 600; } QPushButton:hover { background: %2; } "
                 "QPushButton:focus { border: 2px solid rgba(255,255,255,220); padding: %6px %7px; } "
                 "QPushButton:disabled { background: %3; color: rgba(255,255,255,140); }")
      .arg(cssColor(fill), cssColor(fill.lighter(112)), cssColor(withOpacity(fill, 0.4)))
      .arg(paddingY)
      .arg(paddingX)
      .arg(paddingY - 2)
      .arg(paddingX - 2);
}

QString outlinedButtonStyle(const QColor& color, const QColor& border, int paddingY, int paddingX) {
  return QString("QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 8px; "
                 "padding: %4px %5px; font-weight: 600; } QPushButton:hover { background: %3; } "
                 "QPushButton:focus { border: 2px solid %1; padding: %6px %7px; }")
      .arg(cssColor(color), cssColor(border), cssColor(withOpacity(color, 0.1)))
      .arg(paddingY)
      .arg(paddingX)
      .arg(paddingY - 1)
      .arg(paddingX - 1);
}

}  // namespace volmera
