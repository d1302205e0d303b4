// What a view of file items (a map, a list, a row) can ask its screen to do with one item. A
// view calls the helpers, which do nothing for an action the screen left unset, and never acts
// itself: deleting goes back to the screen, which asks first.
#pragma once

#include <functional>

#include <QString>

#include "app/models/file_node.h"

namespace volmera {

struct ItemActions {
  std::function<void(const FileNode&)> onNodeTap{};     // select, or unselect when selected
  std::function<void(const FileNode&)> onNodeOpen{};    // a folder: show its items
  std::function<void(const FileNode&)> onNodeDelete{};  // ask, then move to the Recycle Bin
  std::function<void(const QString&)> onOpenInExplorer{};
  std::function<void(const QString&)> onCopyPath{};

  void tap(const FileNode& node) const { call(onNodeTap, node); }
  void open(const FileNode& node) const { call(onNodeOpen, node); }
  void remove(const FileNode& node) const { call(onNodeDelete, node); }
  void openInExplorer(const QString& path) const { call(onOpenInExplorer, path); }
  void copyPath(const QString& path) const { call(onCopyPath, path); }

 private:
  template <typename Argument>
  static void call(const std::function<void(const Argument&)>& action, const Argument& argument) {
    if (action) action(argument);
  }
};

}  // namespace volmera
