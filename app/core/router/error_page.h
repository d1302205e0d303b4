// The page for a path the router cannot show: one centred line of text.
#pragma once

#include <QWidget>

class QLabel;

namespace volmera {

class ErrorPage : public QWidget {
  Q_OBJECT
 public:
  explicit ErrorPage(QWidget* parent = nullptr);
  // Shows "Page not found: " followed by `error`.
  void setError(const QString& error);
  QString text() const;

 private:
  QLabel* label_;
};

// The routing error the page explains.
QString noRouteError(const QString& path);

}  // namespace volmera
