// One file or folder of the scan tree or of a file list, as the screens show it.
#pragma once

#include <cstdint>
#include <optional>

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

namespace volmera {

struct FileNode {
  QString path;       // full path, as the native side wrote it
  QString name;       // last path component (empty when the native side gave none)
  int64_t sizeBytes = 0;  // file size, or the subtree total for a folder
  bool isDirectory = false;
  QString extension;  // without the dot; empty for folders and files without one
  std::optional<QDateTime> modifiedTime;

  // Two nodes are the same item when their paths are equal (exact, case-sensitive).
  friend bool operator==(const FileNode& a, const FileNode& b) { return a.path == b.path; }
};

inline size_t qHash(const FileNode& node, size_t seed = 0) { return qHash(node.path, seed); }

}  // namespace volmera
