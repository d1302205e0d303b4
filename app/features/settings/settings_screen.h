// The settings at "/settings": the theme mode and four switches kept by the settings service,
// the low-disk threshold as a figure, and an about area. The switches are read once when the
// screen is made; turning one stores it at once, where its other readers find it.
#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "app/core/state/liveness.h"
#include "app/core/state/subscription.h"
#include "app/core/theme/theme_mode.h"

class QLabel;
class QPushButton;

namespace volmera {

class ProviderScope;

// An on/off switch: a rounded track with a sliding thumb.
class ToggleSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ToggleSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {40, 22}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class SettingsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsScreen(ProviderScope& scope, QWidget* parent = nullptr);
  ~SettingsScreen() override;

  // The controls, as a user reaches them (and tests do).
  QAbstractButton* themeOption(ThemeMode mode) const;
  ToggleSwitch* confirmDeletionSwitch() const { return confirmDeletion_; }
  ToggleSwitch* autoCleanOnExitSwitch() const { return autoCleanOnExit_; }
  ToggleSwitch* skipReparsePointsSwitch() const { return skipReparsePoints_; }
  ToggleSwitch* notifyOnLowDiskSwitch() const { return notifyOnLowDisk_; }
  QLabel* activeThemeBadge() const { return activeBadge_; }
  QPushButton* checkForUpdatesButton() const { return checkForUpdates_; }

 private:
  void showThemeMode(ThemeMode mode);

  ProviderScope& scope_;
  QAbstractButton* themeOptions_[3] = {};
  QLabel* activeBadge_ = nullptr;
  ToggleSwitch* confirmDeletion_ = nullptr;
  ToggleSwitch* autoCleanOnExit_ = nullptr;
  ToggleSwitch* skipReparsePoints_ = nullptr;
  ToggleSwitch* notifyOnLowDisk_ = nullptr;
  QPushButton* checkForUpdates_ = nullptr;
  Subscription themeWatch_;
  Liveness liveness_;
};

}  // namespace volmera
