#include "app/widgets/window_keys.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

namespace volmera {
namespace {

// A menu the keyboard opens (the Menu key, Shift+F10, Enter on a menu button) comes with its first
// entry highlighted, so that the arrows and Enter start from it; one the mouse opens, without.
class KeyboardMenus final : public QObject {
 public:
  explicit KeyboardMenus(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }
  ~KeyboardMenus() override { qApp->removeEventFilter(this); }

  // The next menu shown during this event comes from the keyboard.
  void expect() {
    expecting_ = true;
    QTimer::singleShot(0, this, [this] { expecting_ = false; });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ContextMenu && static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
      expect();
    } else if (event->type() == QEvent::Show && expecting_) {
      if (auto* menu = qobject_cast<QMenu*>(watched)) {
        expecting_ = false;
        // Once the menu has placed itself: showing resets its highlighted entry.
        QTimer::singleShot(0, menu, [menu = QPointer<QMenu>(menu)] {
          if (menu.isNull() || !menu->isVisible() || menu->activeAction() != nullptr) return;
          for (QAction* action : menu->actions()) {
            if (action->isVisible() && action->isEnabled() && !action->isSeparator()) {
              menu->setActiveAction(action);
              return;
            }
          }
        });
      }
    }
    return false;
  }

 private:
  bool expecting_ = false;
};

// A button outside a dialog leaves Enter to its parents; on its way up it reaches the root,
// which presses the button that has the focus (a check box or radio button keeps Space alone).
class EnterPressesTheFocusedButton final : public QObject {
 public:
  EnterPressesTheFocusedButton(QObject* parent, KeyboardMenus& menus) : QObject(parent), menus_(menus) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter || key->isAutoRepeat() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    if (button == nullptr || !button->isEnabled() || qobject_cast<QCheckBox*>(button) != nullptr ||
        qobject_cast<QRadioButton*>(button) != nullptr) {
      return false;
    }
    if (auto* tool = qobject_cast<QToolButton*>(button); tool != nullptr && tool->menu() != nullptr) {
      menus_.expect();
      tool->showMenu();
    } else {
      button->click();
    }
    return true;
  }

 private:
  KeyboardMenus& menus_;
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

  root->installEventFilter(new EnterPressesTheFocusedButton(root, *new KeyboardMenus(root)));
}

}  // namespace volmera
