// The fixed rail left of every screen: the app's mark and name, the theme toggle, the nine
// main destinations and Settings at the bottom. Each entry is a checkable button whose
// "path" property names where it goes; it is checked exactly when that path is shown.
#pragma once

#include <QWidget>
#include <vector>

class QAbstractButton;

namespace volmera {

class AppRouter;
class ProviderScope;

class SideRail : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 220;

  SideRail(ProviderScope& scope, AppRouter& router, QWidget* parent = nullptr);

  void setCurrentPath(const QString& path);
  // The entries, main ones first and Settings last.
  const std::vector<QAbstractButton*>& entries() const { return entries_; }
  QAbstractButton* themeToggle() const { return themeToggle_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<QAbstractButton*> entries_;
  QAbstractButton* themeToggle_;
};

}  // namespace volmera
