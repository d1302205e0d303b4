#include "app/widgets/window_keys.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QWidget>

namespace volmera {
namespace {

// A button outside a dialog leaves Enter to its parents; on its way up it reaches the root,
// which presses the button that has the focus.
class EnterPressesTheFocusedButton final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter || key->isAutoRepeat() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    QWidget* focus = QApplication::focusWidget();
    if (auto* tool = qobject_cast<QToolButton*>(focus); tool != nullptr && tool->isEnabled()) {
      if (tool->menu() != nullptr) {
        tool->showMenu();
      } else {
        tool->click();
      }
      return true;
    }
    if (auto* button = qobject_cast<QPushButton*>(focus); button != nullptr && button->isEnabled()) {
      button->click();
      return true;
    }
    return false;
  }
};

}  // namespace

void installWindowKeys(QWidget* root) {
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), root);
  quit->setContext(Qt::WindowShortcut);
  QObject::connect(quit, &QShortcut::activated, root, [root] { root->window()->close(); });

  for (const QKeySequence& keys : {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
    auto* menu = new QShortcut(keys, root);
    menu->setContext(Qt::WindowShortcut);
    QObject::connect(menu, &QShortcut::activated, root, [] {
      QWidget* focus = QApplication::focusWidget();
      if (focus == nullptr) return;
      // A keyboard menu request in the middle of the focused widget, which puts its menu where
      // its current item is.
      const QPoint middle = focus->rect().center();
      QContextMenuEvent request(QContextMenuEvent::Keyboard, middle, focus->mapToGlobal(middle));
      QApplication::sendEvent(focus, &request);
    });
  }

  root->installEventFilter(new EnterPressesTheFocusedButton(root));
}

}  // namespace volmera
