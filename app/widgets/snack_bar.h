// A short message floating at the bottom middle of a window for a few seconds. It is as wide
// as its text, up to kMaxWidth (or the window, when narrower); a longer text wraps between
// words, or anywhere inside a word too long for a line (a path has no spaces). It takes no
// clicks, so nothing under it is blocked, and it follows the window when that is resized.
#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace volmera {

class SnackBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 640;
  static constexpr int kWindowMargin = 24;

  SnackBar(QWidget* window, const QString& text, const QColor& background);
  const QString& text() const { return text_; }
  // Moves the bar up, off each of `widgets` in turn (the parts of the screen the message is
  // about), while its place would cover one.
  void keepClearOf(const QList<const QWidget*>& widgets);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();

  QString text_;
  QColor background_;
  QList<QPointer<const QWidget>> keepClear_;
};

// Shows `text` on `background` over `anchor`'s window for `milliseconds`, off the widgets of
// `keepClear`.
SnackBar* showSnackBar(QWidget* anchor, const QString& text, const QColor& background, int milliseconds,
                       const QList<const QWidget*>& keepClear = {});

}  // namespace volmera
