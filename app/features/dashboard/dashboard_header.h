// The dashboard's header: the greeting by the hour over the chosen drive's name, and with a
// drive chosen the Auto Clean and Analyze buttons, which go under the greeting when there is no
// room beside it.
#pragma once

#include <functional>
#include <optional>

#include <QStringList>
#include <QWidget>

#include "app/models/drive_info.h"

class QLabel;

namespace volmera {

struct AppIcon;
class PrimaryButton;

// The header's and the overview's call to action: green for the clean, accent for the rest.
PrimaryButton* actionButton(const AppIcon& icon, const QString& text, bool green, int paddingY = 8);

class DashboardHeader : public QWidget {
  Q_OBJECT
 public:
  DashboardHeader(std::function<void()> onAutoClean, std::function<void()> onAnalyze, QWidget* parent = nullptr);

  void showSelection(const std::optional<DriveInfo>& selection);
  // The greeting and the line under it.
  QStringList texts() const;
  QWidget* buttons() const { return buttons_; }

 private:
  QLabel* greeting_;
  QLabel* subtitle_;
  QWidget* buttons_;
};

}  // namespace volmera
