// A heading for a group of content: an optional icon, a title, an optional subtitle under it,
// and an optional widget at the far end (a refresh button, a "view all" link). Screens use it
// above their sections and cards put it at their top.
#pragma once

#include <optional>

#include <QString>
#include <QWidget>

#include "app/core/constants/app_icons.h"
#include "app/core/theme/theme_follower.h"

class QLabel;

namespace volmera {

struct SectionHeaderContent {
  QString title;
  std::optional<AppIcon> icon{};
  PaletteColor iconColor = &AppPalette::textSecondary;
  QString subtitle{};
  QWidget* trailing = nullptr;  // taken over by the header
};

class SectionHeader : public QWidget {
  Q_OBJECT
 public:
  explicit SectionHeader(const SectionHeaderContent& content, QWidget* parent = nullptr);

  QString title() const;
  void setTitle(const QString& title);
  // Empty when the header was made without one.
  QString subtitle() const;
  QWidget* trailing() const { return trailing_; }

 private:
  QLabel* title_;
  QLabel* subtitle_ = nullptr;
  QWidget* trailing_;
};

}  // namespace volmera
