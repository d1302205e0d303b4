// The treemap of one folder: up to 50 items as rounded tiles whose areas follow their sizes,
// coloured by kind and labelled where there is room. Every tile is a hit area: a click selects,
// a double click opens, the right button offers a menu, and resting on it shows a tooltip.
// By keyboard one tile has the focus: the arrow keys move it to the nearest tile that way,
// Home and End to the largest and the smallest, Space selects, Enter opens as a double click
// does, and the Menu key (or Shift+F10) opens the tile's menu. Screen readers see each tile as
// an item named by its name, size and kind.
// The canvas owns no tree data; every action goes back through its callbacks.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QHash>
#include <QRectF>
#include <QImage>
#include <QWidget>

#include "app/core/state/scheduler.h"
#include "app/models/file_node.h"
#include "app/widgets/item_actions.h"

class QMenu;

namespace volmera {

// The shadow of a tile's label: `text` laid out in `area` as the label is, black at `opacity`,
// blurred by a radius of 4. The picture reaches kShadowMargin pixels beyond `area` on each side.
inline constexpr int kShadowMargin = 6;
QImage blurredTextShadow(const QString& text, const QFont& font, const QSizeF& area, double opacity);

// Where the tile menu of `menu`'s size opens for a click at `pointer`, inside `overlay` (the
// window, all in global coordinates): anchored to the 40 x 40 square whose top-left corner is
// the pointer, growing right (or, nearer the right edge, left) and down, 8 pixels clear of the
// overlay's edges where it fits inside them.
QPoint treemapMenuPosition(QPoint pointer, QSize menu, QRect overlay);

// The ring that marks the focused tile just inside its own outline: white, or the near-black of
// the dark page, whichever stands out more on the tile's see-through fill shown over `under`.
QColor tileFocusRing(const QColor& tile, const QColor& under);

// Everything the tiles of one paint are drawn from, copied out of the canvas.
struct TreemapScene {
  QSize size;
  qreal pixelRatio = 1;
  std::vector<FileNode> nodes;
  std::vector<QRectF> rects;
  std::optional<QString> selectedPath;
  std::optional<size_t> hovered;
  bool operator==(const TreemapScene& other) const;
};

class TreemapCanvas : public QWidget {
  Q_OBJECT
 public:
  // A click taps, a double click and "Explore Folder" open.
  using Callbacks = ItemActions;

  // How long the pointer rests on a tile before its tooltip shows.
  static constexpr std::chrono::milliseconds kTooltipDelay{300};
  // How long a click waits to be sure it is no double click's first (the desktop's interval).
  static std::chrono::milliseconds doubleClickWait();

  explicit TreemapCanvas(Callbacks callbacks, QWidget* parent = nullptr);
  ~TreemapCanvas() override;

  // Lays out the first 50 of `nodes` (largest first).
  void setNodes(const std::vector<FileNode>& nodes);
  void setSelectedNode(const std::optional<FileNode>& node);
  // While a scan refreshes the map, its tiles are drawn away from the UI thread and shown once
  // drawn, a frame late; otherwise each paint draws them.
  void setLiveFrames(bool live);

  const std::vector<FileNode>& nodes() const { return nodes_; }
  const std::vector<QRectF>& tileRects() const { return rects_; }
  std::optional<size_t> hoveredIndex() const { return hoveredIndex_; }
  // The tile under `point`: later tiles lie above earlier ones; edges are half-open, so a
  // shared edge belongs to one tile only; tiles under 1 pixel take no hits.
  std::optional<size_t> tileAt(QPointF point) const;

  // Opens the item's menu at `globalPos`; returned so that tests can choose from it.
  QMenu* showContextMenu(QPoint globalPos, const FileNode& node);

  // The tile the keyboard is on; kept by path while the items change.
  std::optional<size_t> focusedIndex() const { return focusedIndex_; }
  // What a screen reader reads for tile `index`.
  QString tileDescription(size_t index) const;
  // Tiles big enough to be drawn: the only ones the keyboard and screen readers reach.
  bool isTileShown(size_t index) const;
  bool isSelected(size_t index) const;
  // Label shadows blurred so far; a repaint whose labels read and fit as before blurs none.
  size_t shadowsBlurred() const { return shadowsBlurred_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void relayout();
  void setHovered(std::optional<size_t> index);
  void showTooltip();
  TreemapScene scene() const;
  void drawFrameAside(const TreemapScene& scene);
  void frameDrawn(TreemapScene scene, QImage frame, QHash<QString, QImage> shadows, size_t blurred);
  void setFocusedIndex(std::optional<size_t> index);
  std::optional<size_t> nearestTile(size_t from, int key) const;

  Callbacks callbacks_;
  std::vector<FileNode> nodes_;
  std::vector<QRectF> rects_;
  std::optional<FileNode> selected_;
  std::optional<size_t> hoveredIndex_;
  std::optional<size_t> focusedIndex_;
  bool releaseEndsDoubleClick_ = false;
  bool showsFocusRing_ = false;
  QPoint lastGlobalPos_;
  // The label shadows of the last paint, by text, font and area: a repaint for the pointer, a
  // selection or a refresh that changed nothing draws the labels it had.
  QHash<QString, QImage> shadows_;
  size_t shadowsBlurred_ = 0;
  bool liveFrames_ = false;
  QImage frame_;  // the tiles drawn aside, of frameScene_
  std::optional<TreemapScene> frameScene_;
  bool frameDrawing_ = false;
  // How a frame drawn aside finds its canvas: not at all once the canvas is gone.
  struct FrameMailbox {
    std::mutex mutex;
    TreemapCanvas* canvas = nullptr;
  };
  std::shared_ptr<FrameMailbox> frameMailbox_ = std::make_shared<FrameMailbox>();
  TimerHandle tooltipDue_;
  TimerHandle pendingTap_;
  TimerHandle pendingDelete_;
};

}  // namespace volmera
