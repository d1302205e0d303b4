// What a screen shows in place of its content: an empty state (an icon, a title, a message and
// an optional action button, all centred), and a loading state (a spinner over a line of text).
// Both are for the middle of a page or a stack of views. Texts are shown as plain text.
#pragma once

#include <functional>

#include <QWidget>

#include "app/core/constants/app_icons.h"
#include "app/core/theme/theme_follower.h"

class QLabel;
class QPushButton;

namespace volmera {

class IconGlyph;
class PrimaryButton;

struct EmptyStateContent {
  AppIcon icon;
  PaletteColor iconColor = &AppPalette::textMuted;
  QString title;
  QString message{};
  // With both set, a button under the message calls `onAction`.
  QString actionText{};
  std::function<void()> onAction{};
};

class EmptyState : public QWidget {
  Q_OBJECT
 public:
  explicit EmptyState(EmptyStateContent content, QWidget* parent = nullptr);

  QString title() const;
  QString message() const;
  void setMessage(const QString& message);
  // Null when the state has no action.
  QPushButton* actionButton() const;

 private:
  QLabel* title_;
  QLabel* message_;
  PrimaryButton* action_ = nullptr;
};

class LoadingState : public QWidget {
  Q_OBJECT
 public:
  explicit LoadingState(const QString& text, QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);

 private:
  QLabel* text_;
};

}  // namespace volmera
