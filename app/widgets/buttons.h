// The push buttons of the screens, styled from the palette and restyled with the theme. They
// take the focus by Tab only, so their focus ring shows after Tab and not after every click.
// - PrimaryButton: filled in a palette colour, white text and icon; it can show a turning spinner
//   in its icon's place while the work it started runs.
// - SecondaryButton: transparent with a 1-pixel outline in the theme's border colour.
// - LinkButton: text only, in the accent colour, with an arrow after it ("View Full Activity").
#pragma once

#include <optional>

#include <QPushButton>
#include <QTimer>
#include <memory>

class QMenu;

#include "app/core/constants/app_icons.h"
#include "app/core/theme/theme_follower.h"

namespace volmera {

class PrimaryButton : public QPushButton {
  Q_OBJECT
 public:
  explicit PrimaryButton(const QString& text, std::optional<AppIcon> icon = {}, PaletteColor fill = &AppPalette::accent,
                         QWidget* parent = nullptr);

  void setPadding(int vertical, int horizontal);
  void setFill(PaletteColor fill);
  // While busy, a turning spinner takes the icon's place (the text stays where it was). Enabling
  // stays the caller's choice.
  void setBusy(bool busy);
  bool isBusy() const { return busy_; }

 private:
  void restyle();

  std::optional<AppIcon> icon_;
  PaletteColor fill_;
  int paddingY_ = 8;
  int paddingX_ = 14;
  bool busy_ = false;
  std::shared_ptr<int> spinnerAngle_ = std::make_shared<int>(0);
  QIcon spinner_;
  QTimer spin_;
};

class SecondaryButton : public QPushButton {
  Q_OBJECT
 public:
  // Text and icon in `color`.
  explicit SecondaryButton(const QString& text, std::optional<AppIcon> icon = {},
                           PaletteColor color = &AppPalette::textPrimary, QWidget* parent = nullptr);
  void setPadding(int vertical, int horizontal);

 private:
  void restyle();

  std::optional<AppIcon> icon_;
  PaletteColor color_;
  int paddingY_ = 8;
  int paddingX_ = 16;
};

class LinkButton : public QPushButton {
  Q_OBJECT
 public:
  explicit LinkButton(const QString& text, QWidget* parent = nullptr);
};

// A menu that drops from `button` stays inside the button's window: where it would run past
// the window's right edge it opens leftwards, its right edge under the button's.
void keepMenuInsideWindow(QMenu* menu, QWidget* button);

}  // namespace volmera
