// The frame every screen is shown in: the side rail, a 1-pixel divider, then the screen.
#pragma once

#include <QPointer>
#include <QWidget>

namespace volmera {

class AppRouter;
class ProviderScope;
class ScreenViewport;
class SideRail;

class AppShell : public QWidget {
  Q_OBJECT
 public:
  AppShell(ProviderScope& scope, AppRouter& router, QWidget* parent = nullptr);

  // Replaces the screen shown; the shell owns `screen` from now on.
  void setScreen(QWidget* screen);
  QWidget* screen() const { return screen_; }
  // Hands the current path to the rail, which marks its entry.
  void setCurrentPath(const QString& path);
  SideRail* rail() const { return rail_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SideRail* rail_;
  ScreenViewport* content_;
  QPointer<QWidget> screen_;
};

}  // namespace volmera
