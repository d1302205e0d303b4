// The room the shell shows a screen in. The screen fills it; where the window is too short for
// what the screen cannot give up (rows that wrap, fixed parts, its lists' least heights), the
// screen keeps the height it needs and the room scrolls up and down, never sideways.
#pragma once

#include <QPointer>
#include <QScrollArea>

namespace volmera {

class ScreenViewport : public QScrollArea {
  Q_OBJECT
 public:
  explicit ScreenViewport(QWidget* parent = nullptr);

  // Shows `screen` and hands back the one shown before (or null), for the caller to dispose of.
  QWidget* replaceScreen(QWidget* screen);

  // The least height `widget` can be laid out in at `width` without cutting any part.
  static int leastHeight(const QWidget& widget, int width);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fit();

  QPointer<QWidget> screen_;
};

}  // namespace volmera
