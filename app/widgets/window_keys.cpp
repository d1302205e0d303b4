#include "app/widgets/window_keys.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QShortcut>
#include <QWidget>

namespace volmera {

void installWindowKeys(QWidget* root) {
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), root);
  quit->setContext(Qt::WindowShortcut);
  QObject::connect(quit, &QShortcut::activated, root, [root] { root->window()->close(); });

  auto* menu = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), root);
  menu->setContext(Qt::WindowShortcut);
  QObject::connect(menu, &QShortcut::activated, root, [] {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) return;
    // What the Menu key sends: a keyboard menu request in the middle of the focused widget,
    // which puts its menu where its current item is.
    const QPoint middle = focus->rect().center();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, middle, focus->mapToGlobal(middle));
    QApplication::sendEvent(focus, &request);
  });
}

}  // namespace volmera
