// Navigation by path. Screens never hold each other: they ask the router to go to a path, and
// the router view shows what the path names.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace volmera {

class AppRouter;
class ProviderScope;

// What a screen is built with: the app-wide provider scope and the router to move on with.
struct ScreenContext {
  ProviderScope& scope;
  AppRouter& router;
};

using ScreenBuilder = std::function<QWidget*(const ScreenContext&)>;

struct AppRoute {
  QString path;
  ScreenBuilder build;  // makes the path's screen each time the path is shown
};

class AppRouter : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kInitialPath = "/";

  explicit AppRouter(std::vector<AppRoute> routes, QObject* parent = nullptr);

  const QString& currentPath() const { return currentPath_; }
  // The route of `path`, or null when no route matches it.
  const AppRoute* routeFor(const QString& path) const;

  // Shows `path`. Going to the path already shown keeps its screen as it is.
  void go(const QString& path);

 signals:
  void locationChanged(const QString& path);

 private:
  std::vector<AppRoute> routes_;
  QString currentPath_ = QString::fromLatin1(kInitialPath);
};

}  // namespace volmera
