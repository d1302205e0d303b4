// The app's widget style: the toolkit's Fusion style with the pieces the style sheet cannot draw
// as the theme wants them: check boxes with a 1.5-pixel outline, the 1.5-pixel focus outline of
// text fields and drop-downs (and no frame of Fusion's inside a control that has that outline),
// and tooltips that cast a soft shadow.
#pragma once

#include <QProxyStyle>
#include <QRectF>

#include "app/core/theme/app_palette.h"
#include "app/core/theme/theme_follower.h"

class QPainter;

namespace volmera {

// The kit's check box, drawn in `box`; a ticked box is filled with `fill`.
void paintCheckBox(QPainter& painter, const QRectF& box, bool checked, const AppPalette& palette,
                   PaletteColor fill = &AppPalette::accent);

// The tooltip's shadow: black at 20 %, 2 pixels down, blurred by 8; the margin round the
// tooltip's box that holds it.
inline constexpr double kTooltipShadowBlur = 8;
inline constexpr double kTooltipShadowOffset = 2;
inline constexpr int kTooltipShadowMargin = 8;

class AppStyle final : public QProxyStyle {
  Q_OBJECT
 public:
  // Shadows need a desktop that composes windows: elsewhere a see-through window shows black
  // where the shadow would fade out, so the tooltips stay plain there.
  enum class TooltipShadows { whenComposited, always };
  explicit AppStyle(TooltipShadows shadows = TooltipShadows::whenComposited);

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void polish(QWidget* widget) override;
  void unpolish(QWidget* widget) override;
  using QProxyStyle::polish;
  using QProxyStyle::unpolish;

  // True when tooltips are drawn with their shadow now.
  bool castsTooltipShadows() const;
  // The app style made last, while it lives; the application wraps its style in the style
  // sheet's, so this is how the theme finds it.
  static AppStyle* latest();

 protected:
  // A drop-down or a spin box without the focus passes the wheel on to the page it stands in.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool shadows_;
};

}  // namespace volmera
