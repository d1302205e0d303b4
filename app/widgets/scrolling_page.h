// A screen's page that scrolls vertically over the window's own background.
#pragma once

class QScrollArea;
class QWidget;

namespace volmera {

// `content` in a frameless scroll area that only scrolls up and down; it owns `content`.
QScrollArea* scrollingPage(QWidget* content);

}  // namespace volmera
