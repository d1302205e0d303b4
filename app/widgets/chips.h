// Chips: a rounded choice button (one of a row of drives, kinds or filters) and a small
// read-only figure with an icon.
#pragma once

#include <QFrame>
#include <QPushButton>

#include "app/core/constants/app_icons.h"

class QLabel;

namespace volmera {

// A pill-shaped choice: filled with the accent colour and a white bold label while checked,
// outlined on surfaceAlt otherwise. The owner decides which chip is checked (setChecked): a
// click only reports `clicked`, so a row of chips never shows a choice the screen did not make.
class ChoiceChip : public QPushButton {
  Q_OBJECT
 public:
  // The pill's corners, for a sheet that colours a chip otherwise.
  static constexpr int kCornerRadius = 13;

  explicit ChoiceChip(const QString& label, QWidget* parent = nullptr);

 protected:
  void nextCheckState() override {}
};

// An icon and a short text on surfaceAlt with a border, such as "1K files".
class StatChip : public QFrame {
  Q_OBJECT
 public:
  explicit StatChip(const AppIcon& icon, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const;

 private:
  QLabel* label_;
};

}  // namespace volmera
