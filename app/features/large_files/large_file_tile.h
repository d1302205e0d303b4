// One row of the large-files list, painted by a delegate of the row list kit: the tick, the
// file's kind, its name with the extension and safety badges, its path, a bar of its size
// against the first row's, its date, its size, and the two actions. What the kit's row record
// has no room for (the badges' details, the bar) travels beside the rows, one entry per row.
//
// UI thread only.
#pragma once

#include <optional>
#include <vector>

#include <QRect>

#include "app/features/large_files/file_safety.h"
#include "app/widgets/row_list.h"

namespace volmera {

struct LargeFileTileExtra {
  QString extensionBadge;  // the extension in upper case, or empty
  FileSafetyLevel safety = FileSafetyLevel::personalMedia;
  double barFraction = 0.0;
  QString modified;  // "yyyy-MM-dd HH:mm" or "—"
};

// A row record and its extra, for one file.
struct LargeFileTile {
  ListRow row;
  LargeFileTileExtra extra;
};
LargeFileTile largeFileTile(const FileNode& file, bool selected, int64_t firstBytes);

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

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 private:
  struct Layout;
  Layout layoutOf(const QRect& rect, const ListRow& row, const LargeFileTileExtra& extra) const;
  const LargeFileTileExtra* extraOf(const QModelIndex& index) const;

  std::vector<LargeFileTileExtra> extras_;
};

}  // namespace volmera
