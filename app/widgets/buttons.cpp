/*
 * Builds the app's buttons on QPushButton and restyles each one whenever the theme changes.
 * PrimaryButton shows a spinner in place of its icon while busy, advanced by a timer;
 * SecondaryButton tints its icon with its own colour; LinkButton shows an accent arrow after its
 * text. keepMenuInsideWindow gives a menu an event filter that, after each show, pulls it left
 * when it sticks out past the right edge of the button's window.
 */
#include "app/widgets/buttons.h"

#include <algorithm>

#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include "app/core/theme/focus_mark.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/spinner.h"
#include "app/widgets/style_sheets.h"

namespace volmera {
namespace {

constexpr int kIconSize = 18;

void likeAButton(QPushButton* button) {
  button->setCursor(Qt::PointingHandCursor);
  // Tab focus only, so a mouse click does not move the focus to the button.
  button->setFocusPolicy(Qt::TabFocus);
}

}  // namespace

PrimaryButton::PrimaryButton(const QString& text, std::optional<AppIcon> icon, PaletteColor fill, QWidget* parent)
    : QPushButton(text, parent), icon_(std::move(icon)), fill_(fill) {
  likeAButton(this);
  spinner_ = spinnerIcon(spinnerAngle_, Qt::white);
  spin_.setInterval(16);
  // Every 16 ms the shared angle turns 8 degrees and the button repaints: 45 ticks, or 720 ms, for
  // a full turn.
  connect(&spin_, &QTimer::timeout, this, [this] {
    *spinnerAngle_ = (*spinnerAngle_ + 8) % 360;
    update();
  });
  followTheme(this, [this](const AppPalette&) { restyle(); });
}

void PrimaryButton::setPadding(int vertical, int horizontal) {
  paddingY_ = vertical;
  paddingX_ = horizontal;
  restyle();
}

void PrimaryButton::setFill(PaletteColor fill) {
  fill_ = fill;
  restyle();
}

void PrimaryButton::setBusy(bool busy) {
  // Repeating the current state does nothing, so the timer is not restarted.
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    spin_.start();
  } else {
    spin_.stop();
  }
  restyle();
}

void PrimaryButton::restyle() {
  const AppPalette palette = paletteFor(this);
  // fill_ is a member pointer into AppPalette, resolved against the palette of the moment.
  styleFilledButton(this, palette.*fill_, paddingY_, paddingX_);
  if (busy_) {
    setIcon(spinner_);
  } else {
    // With no icon, an empty QIcon is set, which also clears the spinner.
    setIcon(icon_ ? glyphIcon(*icon_, Qt::white, kIconSize) : QIcon());
  }
}

SecondaryButton::SecondaryButton(const QString& text, std::optional<AppIcon> icon, PaletteColor color, QWidget* parent)
    : QPushButton(text, parent), icon_(std::move(icon)), color_(color) {
  likeAButton(this);
  followTheme(this, [this](const AppPalette&) { restyle(); });
}

void SecondaryButton::setPadding(int vertical, int horizontal) {
  paddingY_ = vertical;
  paddingX_ = horizontal;
  restyle();
}

void SecondaryButton::restyle() {
  const AppPalette palette = paletteFor(this);
  styleOutlinedButton(this, palette.*color_, palette.border, paddingY_, paddingX_);
  // With no icon, setIcon is not called at all.
  if (icon_) setIcon(glyphIcon(*icon_, palette.*color_, kIconSize));
}

LinkButton::LinkButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  likeAButton(this);
  setLayoutDirection(Qt::RightToLeft);  // the arrow after the text
  followTheme(this, [this](const AppPalette& palette) {
    setStyleIfChanged(this, QString("QPushButton { color: %1; background: transparent; border: none; padding: 6px 8px;"
                                    " font-weight: 600; border-radius: 8px; }"
                                    "QPushButton:hover { background: %2; }")
                                .arg(cssColor(palette.accent), cssColor(palette.hover)));
    markFocusOf(this, palette.accent);
    setIcon(glyphIcon(AppIcons::arrowForward, palette.accent, 16));
  });
}

namespace {

class MenuInsideWindow final : public QObject {
 public:
  // Parented to the menu, so it is deleted together with it.
  MenuInsideWindow(QMenu* menu, QWidget* button) : QObject(menu), button_(button) { menu->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The menu takes its final size and place as it shows: it is moved once that is done.
    if (event->type() == QEvent::Show) {
      // A zero-delay timer runs place() after the show has been handled; the QPointer guards
      // against the menu being deleted in between.
      QTimer::singleShot(0, this, [this, menu = QPointer<QMenu>(static_cast<QMenu*>(watched))] { place(menu); });
    }
    return false;
  }

 private:
  void place(QMenu* menu) const {
    // Nothing to do when the menu or the button is gone or the menu has already closed.
    if (menu == nullptr || button_ == nullptr || !menu->isVisible()) return;
    const QWidget* window = button_->window();
    const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
    QRect place = menu->geometry();
    // Only an overflow on the right is corrected; a menu that fits stays where it is.
    if (place.right() <= inside.right()) return;
    // The right edge moves to the button's right edge or the window's, whichever is further left:
    // window right 1000, button right 1200 and menu 1050 to 1250 give a menu from 800 to 1000.
    place.moveRight(std::min(inside.right(), button_->mapToGlobal(QPoint(button_->width() - 1, 0)).x()));
    // A menu wider than the window then keeps to the left edge and sticks out on the right.
    if (place.left() < inside.left()) place.moveLeft(inside.left());
    menu->move(place.topLeft());
  }

  QPointer<QWidget> button_;
};

}  // namespace

// The filter lives as the menu's child, so the caller keeps nothing.
void keepMenuInsideWindow(QMenu* menu, QWidget* button) { new MenuInsideWindow(menu, button); }

}  // namespace volmera
