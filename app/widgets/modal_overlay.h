// Dialogs inside the main window. A `ModalOverlay` covers the whole window with the theme's
// scrim and shows a card (surface colour, border, corner radius 16) in its middle; until it
// closes, nothing behind it takes a click, a key or the focus (Tab cycles inside the card).
// Escape rejects it. It deletes itself once closed, and gives the focus back to where it was.
// Buttons added to it press with Enter (and Space) while they have the focus.
//
// `ConfirmDialog` is the common question: a tinted icon and a title, a message, any detail
// widgets, and "Cancel" next to one confirming button.
#pragma once

#include <optional>

#include <QPointer>
#include <QWidget>

#include "app/core/constants/app_icons.h"
#include "app/core/theme/theme_follower.h"

class QFrame;
class QPushButton;
class QVBoxLayout;

namespace volmera {

class ModalOverlay : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCornerRadius = 16;
  static constexpr int kWindowMargin = 24;  // the least room left between card and window edge
  // A dialog's message: 13 pixels, its lines 1.4 times that apart.
  static constexpr double kContentLineHeight = 1.4;

  // Covers `anchor`'s window; the card is `cardWidth` wide, or the window's width less the
  // margins when that is narrower.
  explicit ModalOverlay(QWidget* anchor, int cardWidth = 460);

  // The card's column, for the dialog's content.
  QVBoxLayout* content() const { return content_; }
  QFrame* card() const { return card_; }

  // Shows the overlay and moves the focus to `focus` (or the card's first focusable widget).
  // For a double-click interval the card takes no clicks: the second click of a double click
  // that opened the dialog must not press the button that appeared under the pointer.
  void open(QWidget* focus = nullptr);
  bool takesClicks() const;
  void accept();
  void reject();

 signals:
  void accepted();
  void rejected();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void fitToWindow();
  void finish(bool accepted);

  int cardWidth_;
  QFrame* card_;
  QVBoxLayout* content_;
  QPointer<QWidget> focusBefore_;
  bool closed_ = false;
};

struct ConfirmDialogContent {
  AppIcon icon;
  PaletteColor iconColor = &AppPalette::danger;
  PaletteColor iconTint = &AppPalette::dangerSubtle;
  QString title;
  QString message;
  QString confirmText;
  std::optional<AppIcon> confirmIcon{};
  PaletteColor confirmColor = &AppPalette::danger;
};

class ConfirmDialog : public ModalOverlay {
  Q_OBJECT
 public:
  ConfirmDialog(QWidget* anchor, const ConfirmDialogContent& content);

  // Adds a widget below the message (and above the buttons).
  void addDetail(QWidget* widget);
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* confirmButton() const { return confirm_; }
  // Shows it with the focus on "Cancel", so Enter alone never confirms.
  void open();

 private:
  QPushButton* cancel_;
  QPushButton* confirm_;
  int detailsEnd_;
};

}  // namespace volmera
