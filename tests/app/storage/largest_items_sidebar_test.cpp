#include "app/features/storage/largest_items_sidebar.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace volmera {
namespace {

FileNode file(const QString& name, int64_t size) {
  FileNode n;
  n.path = "C:\\" + name;
  n.name = name;
  n.sizeBytes = size;
  return n;
}

TEST(LargestItemsSidebar, HoverOffersTheRowActionsInPlaceOfTheSize) {
  std::vector<QString> deleted, opened, tapped;
  LargestItemsSidebar sidebar({.items = {.onNodeTap = [&](const FileNode& n) { tapped.push_back(n.name); },
                                         .onNodeDelete = [&](const FileNode& n) { deleted.push_back(n.name); },
                                         .onOpenInExplorer = [&](const QString& p) { opened.push_back(p); }}});
  sidebar.resize(340, 600);
  sidebar.show();
  sidebar.setItems({file("a.bin", 10), file("b.bin", 5)}, std::nullopt, "", "all");
  ASSERT_EQ(sidebar.rows().size(), 2u);
  EXPECT_EQ(sidebar.countText(), "2 items");
  FileRowItem* row = sidebar.rows()[0];
  auto click = [row](QPoint at) {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), row->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(row, &release);
  };
  click(row->deleteButtonRect().center());
  EXPECT_TRUE(deleted.empty()) << "without the pointer over the row there are no buttons";
  EXPECT_EQ(tapped, std::vector<QString>{"a.bin"});

  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(row, &enter);
  EXPECT_TRUE(row->isHovered());
  click(row->deleteButtonRect().center());
  click(row->openButtonRect().center());
  EXPECT_EQ(deleted, std::vector<QString>{"a.bin"}) << "the screen is asked; nothing is deleted here";
  EXPECT_EQ(opened, std::vector<QString>{"C:\\a.bin"});
  EXPECT_EQ(tapped.size(), 1u);

  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(row, &leave);
  EXPECT_FALSE(row->isHovered());

  // Rows are refilled in place when the length stays the same.
  sidebar.setItems({file("c.bin", 7), file("d.bin", 3)}, std::nullopt, "", "all");
  EXPECT_EQ(sidebar.rows()[0], row);
  EXPECT_EQ(row->node().name, "c.bin");

  sidebar.setItems({file("c.bin", 7)}, std::nullopt, "", "folder");
  EXPECT_TRUE(sidebar.showsNoMatch());
  EXPECT_EQ(sidebar.countText(), "0 items");
}

TEST(SelectedNodeInspector, OffersExploreForFoldersOnly) {
  SelectedNodeInspector inspector({});
  FileNode folder = file("Users", 250LL << 20);
  folder.isDirectory = true;
  inspector.setNode(folder, 1LL << 30);
  EXPECT_TRUE(inspector.exploreButton()->isVisibleTo(&inspector));
  EXPECT_EQ(inspector.shareText(), "24.4% of scanned");
  inspector.setNode(file("a.bin", 1), 0);
  EXPECT_FALSE(inspector.exploreButton()->isVisibleTo(&inspector));
  EXPECT_EQ(inspector.shareText(), "0.0% of scanned");
}

}  // namespace
}  // namespace volmera
