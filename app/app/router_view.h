// Shows what the router's current path names: its screen inside the shell, or the error page
// alone (without the shell) for a path that matches no route.
#pragma once

#include <QStackedWidget>

namespace volmera {

class AppRouter;
class AppShell;
class ErrorPage;
class ProviderScope;

class RouterView : public QStackedWidget {
  Q_OBJECT
 public:
  RouterView(AppRouter& router, ProviderScope& scope, QWidget* parent = nullptr);

  AppShell* shell() const { return shell_; }
  ErrorPage* errorPage() const { return errorPage_; }

 private:
  void showPath(const QString& path);

  AppRouter& router_;
  ProviderScope& scope_;
  AppShell* shell_;
  ErrorPage* errorPage_;
};

}  // namespace volmera
