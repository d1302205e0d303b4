// A short message floating at the bottom middle of a window for a few seconds. It is as wide
// as its text, up to kMaxWidth (or the window, when narrower); a longer text wraps between
// words, or anywhere inside a word too long for a line (a path has no spaces). It takes no
// clicks, so nothing under it is blocked, and it follows the window when that is resized.
#pragma once

#include <QColor>
#include <QWidget>

namespace volmera {

class SnackBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 640;
  static constexpr int kWindowMargin = 24;

  SnackBar(QWidget* window, const QString& text, const QColor& background);
  const QString& text() const { return text_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();

  QString text_;
  QColor background_;
};

// Shows `text` on `background` over `anchor`'s window for `milliseconds`.
SnackBar* showSnackBar(QWidget* anchor, const QString& text, const QColor& background, int milliseconds);

}  // namespace volmera
