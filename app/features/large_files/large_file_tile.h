// One row of the large-files list, painted by a delegate of the row list kit: the tick, the
// file's kind, its name with the extension and safety badges, its path, a bar of its size
// against the first row's, its date, its size, and the two actions. What the kit's row record
// has no room for (the badges' details, the bar) travels beside the rows, one entry per row.
//
// UI thread only.
#pragma once

#include <optional>
#include <vector>

#include <QDateTime>
#include <QHash>
#include <QRect>

#include "app/features/large_files/file_safety.h"
#include "app/widgets/row_list.h"

namespace volmera {

struct LargeFileTileExtra {
  QString extensionBadge;  // the extension in upper case, or empty
  FileSafetyLevel safety = FileSafetyLevel::personalMedia;
  double barFraction = 0.0;
  QString modified;  // "yyyy-MM-dd HH:mm" or "—"
  bool operator==(const LargeFileTileExtra&) const = default;
};

// What a row shows of a file that stays the same while the file is listed, worked out once:
// a refresh of thousands of rows then costs no rating, size or date formatting.
struct LargeFileFacts {
  int64_t sizeBytes = 0;
  std::optional<QDateTime> modifiedTime;
  FileSafetyLevel safety = FileSafetyLevel::personalMedia;
  QString sizeText;
  QString modifiedText;
  QString extensionBadge;
  AppIcon icon = AppIcons::file;
};

// The facts of the listed files, by path; a file listed again with another size or time is
// worked out anew.
class LargeFileFactsCache {
 public:
  const LargeFileFacts& of(const FileNode& file);
  // Forgets the files of earlier lists once it holds many more than `listed`.
  void trim(size_t listed);

 private:
  QHash<QString, LargeFileFacts> facts_;
};

// A row record and its extra, for one file.
struct LargeFileTile {
  ListRow row;
  LargeFileTileExtra extra;
};
LargeFileTile largeFileTile(const FileNode& file, const LargeFileFacts& facts, bool selected, int64_t firstBytes);

class LargeFileTileDelegate : public RowListDelegate {
  Q_OBJECT
 public:
  static constexpr int kTileHeight = 64;
  static constexpr int kBarWidth = 120;

  explicit LargeFileTileDelegate(QObject* parent = nullptr) : RowListDelegate(parent) {}

  // Set with every new list of rows, in the same order, before the rows themselves.
  void setExtras(std::vector<LargeFileTileExtra> extras) { extras_ = std::move(extras); }
  const std::vector<LargeFileTileExtra>& extras() const { return extras_; }

  // Where the safety badge sits in a row's rectangle, for hit tests and tests.
  QRect safetyBadgeRect(const QRect& rowRect, const QModelIndex& index) const;
  // Where the size bar sits (empty when the row is too narrow for it), for tests.
  QRect sizeBarRect(const QRect& rowRect, const QModelIndex& index) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  int heightOf(const ListRow& row) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 private:
  struct Layout;
  Layout layoutOf(const QRect& rect, const ListRow& row, const LargeFileTileExtra& extra) const;
  const LargeFileTileExtra* extraOf(const QModelIndex& index) const;

  std::vector<LargeFileTileExtra> extras_;
};

}  // namespace volmera
