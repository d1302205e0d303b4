// Where the keyboard focus goes when the program, not the user, takes it from a control.
//
// Qt hands the focus of a control that is hidden or disabled to the next stop of the window's
// Tab chain, and drops it when the control is deleted; on the last control of a screen (or on a
// list that a refresh swaps for a message), that is the rail's first stop, the theme toggle,
// where the next Space switches the theme. `FocusKeeper` keeps it in the screen instead: on the
// stop nearest to where the control was, and back on the control itself once it is shown and
// enabled again, unless the user has moved on meanwhile.
//
// UI thread only.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <vector>

class QWidget;

namespace volmera {

class AppShell;

class FocusKeeper : public QObject {
 public:
  // Watches the focus in `shell`'s screen for as long as the keeper (a child of the shell) lives.
  explicit FocusKeeper(AppShell& shell);
  ~FocusKeeper() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void focusChanged(QWidget* old, QWidget* now);
  void queueSettle();
  // Runs once the event that displaced the focus is over and the screen shows its new state.
  void settle();
  void giveBack();
  void forget();
  bool inScreen(const QWidget* widget) const;

  AppShell& shell_;
  QPointer<QWidget> displaced_;  // the control the program took the focus from
  QPoint lastPlace_;             // the middle of the last stop of the screen that had the focus
  bool userActed_ = false;       // a key was pressed or a button clicked since it was taken
  bool settling_ = false;        // a settle() is queued
  bool moving_ = false;          // the keeper itself moves the focus
};

// Puts `widgets` in the Tab order right after `anchor`, in their order: controls made after the
// rest of a screen (drive chips and cards, which come with the drive list) are otherwise the last
// stops of the window, wherever they are drawn. `anchor` may be a container that takes no focus:
// it holds the place it was made in.
void followInTabOrder(QWidget* anchor, const std::vector<QWidget*>& widgets);

}  // namespace volmera
