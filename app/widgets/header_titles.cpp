/*
 * Lays out a header's optional mark beside a title over an optional subtitle, and builds a title
 * line ending in a tag.
 */
#include "app/widgets/header_titles.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace volmera {

HeaderTitles::HeaderTitles(const HeaderTitlesContent& content, QWidget* parent) : QWidget(parent) {
  // Expanding sideways takes the width the header row leaves.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(content.markSpacing);
  // A null mark or subtitle is simply left out; the title is always added.
  if (content.mark) row->addWidget(content.mark);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(content.lineSpacing);
  lines->addWidget(content.title);
  if (content.subtitle) lines->addWidget(content.subtitle);
  // Stretch 1 hands the lines all spare width while the mark keeps its own size.
  row->addLayout(lines, 1);
}

QWidget* titleLine(QWidget* title, QWidget* tag, int spacing) {
  auto* line = new QWidget;
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  row->addWidget(title);
  row->addWidget(tag, 0, Qt::AlignVCenter);
  // The trailing stretch keeps the tag just after the title instead of spreading them apart.
  row->addStretch(1);
  return line;
}

}  // namespace volmera
