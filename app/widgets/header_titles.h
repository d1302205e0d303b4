// The title part of a header row: a mark (an icon, a tile) before a title over a subtitle. It
// takes what its row leaves, so the controls after it in a wrapping flow stand beside it while
// they fit and go under it when they do not.
#pragma once

#include <QWidget>

namespace volmera {

struct HeaderTitlesContent {
  QWidget* mark = nullptr;  // before the lines, `markSpacing` away; none by default
  int markSpacing = 0;
  QWidget* title = nullptr;
  QWidget* subtitle = nullptr;  // under the title, `lineSpacing` away; none by default
  int lineSpacing = 2;
};

class HeaderTitles : public QWidget {
  Q_OBJECT
 public:
  explicit HeaderTitles(const HeaderTitlesContent& content, QWidget* parent = nullptr);
};

// A title with a tag (a badge) after it, centred on the line, and the rest of the line empty.
QWidget* titleLine(QWidget* title, QWidget* tag, int spacing);

}  // namespace volmera
