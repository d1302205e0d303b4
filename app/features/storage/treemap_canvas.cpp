#include "app/features/storage/treemap_canvas.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QThreadPool>
#include <QToolTip>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/theme/app_palette.h"
#include "app/features/storage/storage_rules.h"
#include "app/core/theme/focus_mark.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"
#include "app/features/storage/treemap_layout.h"

namespace volmera {
namespace {

using namespace std::chrono_literals;

// One entry of the tile menu: 48 pixels high, an 18-pixel icon, a 10-pixel gap and the label.
class MenuRow : public QWidget {
 public:
  MenuRow(const AppIcon& icon, PaletteColor iconColor, const QString& label, PaletteColor labelColor, bool semiBold,
          std::function<void()> onChoose)
      : onChoose_(std::move(onChoose)) {
    setObjectName(label);
    setFixedHeight(48);
    setMinimumWidth(220);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);
    row->addWidget(new IconGlyph(icon, 18, iconColor));
    row->addWidget(themedLabel(label, 13, semiBold ? QFont::DemiBold : QFont::Normal, labelColor), 1);
  }
 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onChoose_();
  }
  void paintEvent(QPaintEvent*) override {
    // The entry the arrow keys reached carries the focus outline over the hover fill.
    const bool chosen = isMenusActiveEntry();
    if (!underMouse() && !chosen) return;
    const AppPalette palette = paletteFor(this);
    const QRectF entry = QRectF(rect()).adjusted(4, 2, -4, -2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.hover);
    painter.drawRoundedRect(entry, 6, 6);
    if (chosen) paintFocusMark(painter, entry, palette, 6);
  }

 private:
  bool isMenusActiveEntry() const {
    const auto* menu = qobject_cast<const QMenu*>(parentWidget());
    const auto* active = menu != nullptr ? qobject_cast<const QWidgetAction*>(menu->activeAction()) : nullptr;
    return active != nullptr && active->defaultWidget() == this;
  }
  std::function<void()> onChoose_;
};

QColor withAlpha(QColor color, int alpha) {
  color.setAlpha(alpha);
  return color;
}

// The least opaque a tile's fill gets (the far corner of a tile neither hovered nor selected).
constexpr int kFaintestTileAlpha = 160;

// One tile for a screen reader: an item of the map's list, named by its name, size and kind.
class TreemapTileAccessible final : public QAccessibleInterface {
 public:
  TreemapTileAccessible(TreemapCanvas* canvas, int index) : canvas_(canvas), index_(index) {}

  bool isValid() const override { return canvas_ != nullptr && static_cast<size_t>(index_) < canvas_->nodes().size(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return canvas_ ? canvas_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(canvas_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text text) const override {
    return isValid() && text == QAccessible::Name ? canvas_->tileDescription(static_cast<size_t>(index_)) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid() || static_cast<size_t>(index_) >= canvas_->tileRects().size()) return {};
    const QRect tile = canvas_->tileRects()[static_cast<size_t>(index_)].toAlignedRect();
    return QRect(canvas_->mapToGlobal(tile.topLeft()), tile.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) return state;
    state.focusable = true;
    state.selectable = true;
    state.invisible = !canvas_->isTileShown(static_cast<size_t>(index_));
    state.focused = canvas_->hasFocus() && canvas_->focusedIndex() == static_cast<size_t>(index_);
    state.selected = canvas_->isSelected(static_cast<size_t>(index_));
    return state;
  }

 private:
  QPointer<TreemapCanvas> canvas_;
  int index_;
};

// The map for a screen reader: a list whose items are its tiles.
class TreemapAccessible final : public QAccessibleWidget {
 public:
  explicit TreemapAccessible(TreemapCanvas* canvas) : QAccessibleWidget(canvas, QAccessible::List, "Treemap") {}
  ~TreemapAccessible() override {
    for (const QAccessible::Id id : tiles_) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return static_cast<int>(canvas()->nodes().size()); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // One interface per place, made when first asked for and kept while the map lives.
    while (tiles_.size() <= static_cast<size_t>(index)) {
      auto* tile = new TreemapTileAccessible(canvas(), static_cast<int>(tiles_.size()));
      tiles_.push_back(QAccessible::registerAccessibleInterface(tile));
    }
    return QAccessible::accessibleInterface(tiles_[static_cast<size_t>(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (size_t i = 0; i < tiles_.size(); ++i) {
      if (QAccessible::accessibleInterface(tiles_[i]) == child) return static_cast<int>(i);
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const auto index = canvas()->tileAt(canvas()->mapFromGlobal(QPoint(x, y)));
    return index ? child(static_cast<int>(*index)) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const auto index = canvas()->focusedIndex();
    return canvas()->hasFocus() && index ? child(static_cast<int>(*index)) : nullptr;
  }

 private:
  TreemapCanvas* canvas() const { return static_cast<TreemapCanvas*>(widget()); }
  mutable std::vector<QAccessible::Id> tiles_;
};

QAccessibleInterface* treemapAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String(TreemapCanvas::staticMetaObject.className()) || !object->isWidgetType()) return nullptr;
  return new TreemapAccessible(static_cast<TreemapCanvas*>(object));
}

}  // namespace

QColor tileFocusRing(const QColor& tile, const QColor& under) {
  const auto shown = [&](int alpha) { return lerpColor(under, tile, alpha / 255.0); };
  // The fill's lightness runs between its faintest and its opaque shade, so the weakest
  // contrast lies at one of them.
  const auto weakest = [&](const QColor& ring) {
    return std::min(contrastRatio(ring, shown(kFaintestTileAlpha)), contrastRatio(ring, shown(255)));
  };
  const QColor light(Qt::white);
  const QColor dark = AppPalette::dark().background;
  return weakest(light) >= weakest(dark) ? light : dark;
}

TreemapCanvas::TreemapCanvas(Callbacks callbacks, QWidget* parent) : QWidget(parent), callbacks_(std::move(callbacks)) {
  frameMailbox_->canvas = this;
  setMouseTracking(true);
  // Clicks focus the map too, so the screen's keys work after a click on it; the ring shows
  // only when Tab brought the focus.
  setFocusPolicy(Qt::StrongFocus);
  static const bool accessibleInstalled = (QAccessible::installFactory(treemapAccessible), true);
  (void)accessibleInstalled;
}

bool TreemapCanvas::isSelected(size_t index) const {
  return selected_ && index < nodes_.size() && selected_->path == nodes_[index].path;
}

void TreemapCanvas::focusInEvent(QFocusEvent* event) {
  showsFocusRing_ = showsFocusMark(event->reason());
  if (!focusedIndex_ && !nodes_.empty() && isTileShown(0)) {
    setFocusedIndex(0);
  } else if (focusedIndex_) {
    setFocusedIndex(focusedIndex_);  // tells a screen reader which tile it is on
  }
  update();
}

void TreemapCanvas::focusOutEvent(QFocusEvent*) {
  showsFocusRing_ = false;
  update();
}

void TreemapCanvas::setNodes(const std::vector<FileNode>& nodes) {
  const QString focusedPath = focusedIndex_ && *focusedIndex_ < nodes_.size() ? nodes_[*focusedIndex_].path : QString();
  nodes_.assign(nodes.begin(), nodes.begin() + static_cast<std::ptrdiff_t>(std::min(nodes.size(), kTreemapItemLimit)));
  if (hoveredIndex_ && *hoveredIndex_ >= nodes_.size()) setHovered(std::nullopt);
  relayout();
  // The keyboard stays on its item while a scan reorders the tiles; in another folder it starts
  // on the largest.
  std::optional<size_t> focused;
  for (size_t i = 0; i < nodes_.size() && !focusedPath.isEmpty(); ++i) {
    if (nodes_[i].path == focusedPath) focused = i;
  }
  if (!focused && hasFocus() && !nodes_.empty() && isTileShown(0)) focused = 0;
  if (focused != focusedIndex_) setFocusedIndex(focused);
}

bool TreemapCanvas::isTileShown(size_t index) const {
  return index < rects_.size() && index < nodes_.size() && rects_[index].width() >= 4 && rects_[index].height() >= 4;
}

QString TreemapCanvas::tileDescription(size_t index) const {
  const FileNode& node = nodes_[index];
  return QString("%1, %2, %3").arg(node.name, toReadableFileSize(node.sizeBytes), node.isDirectory ? "Folder" : "File");
}

void TreemapCanvas::setFocusedIndex(std::optional<size_t> index) {
  focusedIndex_ = index;
  update();
  if (!index || !hasFocus()) return;
  QAccessibleEvent event(this, QAccessible::Focus);
  event.setChild(static_cast<int>(*index));
  QAccessible::updateAccessibility(&event);
}

std::optional<size_t> TreemapCanvas::nearestTile(size_t from, int key) const {
  // The tile that lies that way of this one and is nearest along the key's direction, a tile
  // far off to the side counting as further: what the eye takes for "the next one over there".
  const QRectF here = rects_[from];
  std::optional<size_t> best;
  double bestCost = 0;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (i == from || !isTileShown(i)) continue;
    const QRectF there = rects_[i];
    double ahead = 0;
    double aside = 0;
    switch (key) {
      case Qt::Key_Right: ahead = there.left() - here.right(); aside = there.center().y() - here.center().y(); break;
      case Qt::Key_Left: ahead = here.left() - there.right(); aside = there.center().y() - here.center().y(); break;
      case Qt::Key_Down: ahead = there.top() - here.bottom(); aside = there.center().x() - here.center().x(); break;
      case Qt::Key_Up: ahead = here.top() - there.bottom(); aside = there.center().x() - here.center().x(); break;
      default: return std::nullopt;
    }
    if (ahead < -0.5) continue;  // not that way
    const double cost = std::max(0.0, ahead) + 2 * std::abs(aside);
    if (!best || cost < bestCost) {
      best = i;
      bestCost = cost;
    }
  }
  return best;
}

void TreemapCanvas::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  showsFocusRing_ = true;
  std::optional<size_t> shown;  // the first and the last tile drawn
  std::optional<size_t> lastShown;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (!isTileShown(i)) continue;
    if (!shown) shown = i;
    lastShown = i;
  }
  if (!plain || !shown) {
    QWidget::keyPressEvent(event);
    return;
  }
  const size_t at = focusedIndex_ && isTileShown(*focusedIndex_) ? *focusedIndex_ : *shown;
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      setFocusedIndex(focusedIndex_ ? nearestTile(at, key).value_or(at) : at);
      break;
    case Qt::Key_Home:
      setFocusedIndex(shown);
      break;
    case Qt::Key_End:
      setFocusedIndex(lastShown);
      break;
    case Qt::Key_Space:
      setFocusedIndex(at);
      callbacks_.tap(FileNode(nodes_[at]));
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      setFocusedIndex(at);
      callbacks_.open(FileNode(nodes_[at]));
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void TreemapCanvas::contextMenuEvent(QContextMenuEvent* event) {
  // The pointer's menu comes with the right button's press; this is the Menu key's.
  if (event->reason() != QContextMenuEvent::Keyboard || !focusedIndex_ || !isTileShown(*focusedIndex_)) return;
  const QRectF tile = rects_[*focusedIndex_];
  showContextMenu(mapToGlobal(QPointF(tile.left() + 8, tile.top() + 8).toPoint()), nodes_[*focusedIndex_]);
}

void TreemapCanvas::setSelectedNode(const std::optional<FileNode>& node) {
  selected_ = node;
  update();
}

void TreemapCanvas::relayout() {
  std::vector<int64_t> sizes;
  sizes.reserve(nodes_.size());
  for (const FileNode& node : nodes_) sizes.push_back(node.sizeBytes);
  rects_ = calculateSquarifiedTreemap(sizes, QRectF(0, 0, width(), height()));
  update();
}

std::optional<size_t> TreemapCanvas::tileAt(QPointF point) const {
  for (size_t i = rects_.size(); i-- > 0;) {
    const QRectF& r = rects_[i];
    if (r.width() < 1 || r.height() < 1) continue;
    if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom()) return i;
  }
  return std::nullopt;
}

void TreemapCanvas::resizeEvent(QResizeEvent*) { relayout(); }

void TreemapCanvas::setHovered(std::optional<size_t> index) {
  if (index == hoveredIndex_) return;
  hoveredIndex_ = index;
  QToolTip::hideText();
  if (index) {
    setCursor(Qt::PointingHandCursor);
    tooltipDue_ = scheduler().oneShot(kTooltipDelay, [this] { showTooltip(); });
  } else {
    unsetCursor();
    tooltipDue_.cancel();
  }
  update();
}

void TreemapCanvas::mouseMoveEvent(QMouseEvent* event) {
  lastGlobalPos_ = event->globalPosition().toPoint();
  setHovered(tileAt(event->position()));
}

void TreemapCanvas::leaveEvent(QEvent*) { setHovered(std::nullopt); }

void TreemapCanvas::mousePressEvent(QMouseEvent* event) {
  // Any press ends the wait for the tooltip: it would cover the menu or the tile just chosen.
  tooltipDue_.cancel();
  QToolTip::hideText();
  if (event->button() != Qt::RightButton) return;
  if (auto index = tileAt(event->position())) showContextMenu(event->globalPosition().toPoint(), nodes_[*index]);
}

void TreemapCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The release that ends a double click is no second tap: the folder has been opened and the
  // tiles under the pointer are already another folder's.
  if (std::exchange(releaseEndsDoubleClick_, false)) return;
  // The tap waits until no double click can follow: a double click opens the item without
  // selecting or deselecting it on the way.
  if (auto index = tileAt(event->position())) {
    pendingTap_ = scheduler().oneShot(doubleClickWait(), [this, node = nodes_[*index]] { callbacks_.tap(FileNode(node)); });
  }
}

std::chrono::milliseconds TreemapCanvas::doubleClickWait() {
  return std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void TreemapCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  releaseEndsDoubleClick_ = true;
  pendingTap_.cancel();
  if (auto index = tileAt(event->position())) {
    callbacks_.open(FileNode(nodes_[*index]));
  }
}

void TreemapCanvas::showTooltip() {
  if (!hoveredIndex_ || *hoveredIndex_ >= nodes_.size()) return;
  if (QApplication::activePopupWidget() != nullptr) return;  // a menu is open over the map
  const FileNode& node = nodes_[*hoveredIndex_];
  const AppPalette palette = paletteFor(this);
  // Outside text is escaped before it goes into the tooltip's markup.
  const QString html =
      QString("<div style='font-size:12px; font-weight:bold'>%1</div>"
              "<div style='font-size:11px; color:%2; white-space:pre'>%3  \u2022  %4</div>"
              "<div style='font-size:10px; color:%5'>%6</div>"
              "<div style='font-size:10px; color:%7; white-space:nowrap'>Click to select \u2022 Double-click to open \u2022 Right-click for actions</div>")
          .arg(node.name.toHtmlEscaped(), palette.accent.name(), toReadableFileSize(node.sizeBytes),
               node.isDirectory ? "Folder" : "File", palette.textSecondary.name(), node.path.toHtmlEscaped(),
               palette.success.name());
  QToolTip::showText(lastGlobalPos_, html, this, rects_[*hoveredIndex_].toAlignedRect());
}

QMenu* TreemapCanvas::showContextMenu(QPoint globalPos, const FileNode& node) {
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  menu->setAttribute(Qt::WA_TranslucentBackground);
  followThemeWithStyleSheet(menu, [](const AppPalette& palette) {
    return QString("QMenu { background: %1; border: 1px solid %2; border-radius: 10px; padding: 4px; }"
                   "QMenu::separator { height: 1px; background: %2; margin: 4px 8px; }")
        .arg(cssColor(palette.surface), cssColor(palette.border));
  });
  auto addRow = [&](const AppIcon& icon, PaletteColor iconColor, const QString& label, PaletteColor labelColor,
                    bool semiBold, std::function<void()> action) {
    // The row takes the mouse itself, the menu triggers the action from the keyboard: both end
    // in `triggered`, so either way the entry acts once.
    auto* entry = new QWidgetAction(menu);
    auto* row = new MenuRow(icon, iconColor, label, labelColor, semiBold, [entry] { entry->trigger(); });
    entry->setDefaultWidget(row);
    // The keys move the menu's entry without the pointer: each row repaints to show it.
    connect(menu, &QMenu::hovered, row, [row] { row->update(); });
    entry->setText(label);
    connect(entry, &QAction::triggered, menu, [menu, action = std::move(action)] {
      menu->close();
      action();
    });
    menu->addAction(entry);
  };
  const FileNode item = node;
  addRow(AppIcons::folderOpen, &AppPalette::accent, "Open in File Explorer", &AppPalette::textPrimary, false, [this, item] {
    callbacks_.openInExplorer(item.path);
  });
  addRow(AppIcons::contentCopy, &AppPalette::textSecondary, "Copy Path", &AppPalette::textPrimary, false, [this, item] {
    callbacks_.copyPath(item.path);
  });
  if (item.isDirectory) {
    addRow(AppIcons::zoomIn, &AppPalette::success, "Explore Folder", &AppPalette::textPrimary, false, [this, item] {
      callbacks_.open(item);
    });
  }
  menu->addSeparator();
  addRow(AppIcons::deleteIcon, &AppPalette::danger, "Move to Recycle Bin", &AppPalette::danger, true, [this, item] {
    // Later, so that the menu is gone before the confirmation opens.
    pendingDelete_ = scheduler().oneShot(100ms, [this, item] {
      callbacks_.remove(item);
    });
  });
  const QWidget* overlay = window();
  menu->popup(treemapMenuPosition(globalPos, menu->sizeHint(), QRect(overlay->mapToGlobal(QPoint(0, 0)), overlay->size())));
  return menu;
}

namespace {

// One pass of a box blur of `radius` over `alpha`, the alpha plane of a black picture
// `width` pixels wide, along its rows or along its columns. The plane is blurred apart from
// its picture: reaching each pixel through the picture's own accessors cost a tile label a
// millisecond, and a map of fifty labels held the screen for a frame and more at each refresh.
void boxBlurAlpha(std::vector<int>& alpha, int width, int radius, bool alongColumns) {
  const int height = width > 0 ? static_cast<int>(alpha.size()) / width : 0;
  const int length = alongColumns ? height : width;
  const int lines = alongColumns ? width : height;
  const size_t step = alongColumns ? static_cast<size_t>(width) : 1;
  const size_t lineStep = alongColumns ? 1 : static_cast<size_t>(width);
  std::vector<int> source(static_cast<size_t>(length));
  for (int line = 0; line < lines; ++line) {
    int* pixels = alpha.data() + static_cast<size_t>(line) * lineStep;
    for (int i = 0; i < length; ++i) source[static_cast<size_t>(i)] = pixels[static_cast<size_t>(i) * step];
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += i >= 0 && i < length ? source[static_cast<size_t>(i)] : 0;
    for (int i = 0; i < length; ++i) {
      pixels[static_cast<size_t>(i) * step] = sum / (2 * radius + 1);
      const int leaving = i - radius;
      const int entering = i + radius + 1;
      if (leaving >= 0) sum -= source[static_cast<size_t>(leaving)];
      if (entering < length) sum += source[static_cast<size_t>(entering)];
    }
  }
}

}  // namespace

QPoint treemapMenuPosition(QPoint pointer, QSize menu, QRect overlay) {
  constexpr int kAnchor = 40;
  constexpr int kPadding = 8;
  const int roomLeft = pointer.x() - overlay.left();
  const int roomRight = overlay.right() + 1 - (pointer.x() + kAnchor);
  // Nearer the right edge the menu grows to the left, its right edge on the square's.
  int x = roomLeft > roomRight ? pointer.x() + kAnchor - menu.width() : pointer.x();
  int y = pointer.y();
  // Kept 8 clear of the window's edges where it fits inside; a larger menu is left where it
  // opens, for the screen to hold.
  if (menu.width() <= overlay.width() - 2 * kPadding) {
    x = std::clamp(x, overlay.left() + kPadding, overlay.right() + 1 - kPadding - menu.width());
  }
  if (menu.height() <= overlay.height() - 2 * kPadding) {
    y = std::clamp(y, overlay.top() + kPadding, overlay.bottom() + 1 - kPadding - menu.height());
  }
  return {x, y};
}

QImage blurredTextShadow(const QString& text, const QFont& font, const QSizeF& area, double opacity) {
  QImage image(QSize(static_cast<int>(std::ceil(area.width())), static_cast<int>(std::ceil(area.height()))) +
                   QSize(2 * kShadowMargin, 2 * kShadowMargin),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(QPointF(kShadowMargin, kShadowMargin), area), Qt::TextWordWrap, text);
  }
  const int width = image.width();
  std::vector<int> alpha(static_cast<size_t>(width) * static_cast<size_t>(image.height()));
  const auto eachPixel = [&](auto&& visit) {
    for (int y = 0; y < image.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      int* plane = alpha.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
      for (int x = 0; x < width; ++x) visit(row[x], plane[x]);
    }
  };
  eachPixel([](const QRgb& pixel, int& a) { a = qAlpha(pixel); });
  // Three box passes each way come close to a Gaussian of sigma 2.8, the blur a radius of 4 gives.
  for (int pass = 0; pass < 3; ++pass) {
    boxBlurAlpha(alpha, width, 2, false);
    boxBlurAlpha(alpha, width, 2, true);
  }
  eachPixel([](QRgb& pixel, const int& a) { pixel = qRgba(0, 0, 0, a); });
  // The shadow's own opacity.
  QImage shadow(image.size(), QImage::Format_ARGB32_Premultiplied);
  shadow.fill(Qt::transparent);
  QPainter painter(&shadow);
  painter.setOpacity(opacity);
  painter.drawImage(0, 0, image);
  return shadow;
}

namespace {

// A tile's label shadows by text, font and area.
using ShadowCache = QHash<QString, QImage>;

void paintTile(QPainter& painter, const TreemapScene& scene, size_t index, const ShadowCache& earlier,
               ShadowCache& painted, size_t& blurred) {
  const QRectF& rect = scene.rects[index];
  if (rect.width() < 4 || rect.height() < 4) return;
  const FileNode& node = scene.nodes[index];
  const bool hovered = scene.hovered == index;
  const bool selected = scene.selectedPath && *scene.selectedPath == node.path;
  const QColor color = getNodeColor(node, index);

  const QRectF tile = rect.adjusted(1.5, 1.5, -1.5, -1.5);
  QPainterPath shape;
  shape.addRoundedRect(tile, 6, 6);
  const auto [fromAlpha, toAlpha] = hovered ? std::pair{240, 200} : selected ? std::pair{255, 230} : std::pair{200, kFaintestTileAlpha};
  QLinearGradient fill(tile.topLeft(), tile.bottomRight());
  fill.setColorAt(0, withAlpha(color, fromAlpha));
  fill.setColorAt(1, withAlpha(color, toAlpha));
  painter.fillPath(shape, fill);
  const QPen outline = selected  ? QPen(QColor(0x58A6FF), 2.5)
                       : hovered ? QPen(QColor(255, 255, 255, 180), 1.5)
                                 : QPen(QColor(0, 0, 0, 40), 1.0);
  painter.strokePath(shape, outline);

  const TileLabel label = treemapTileLabel(node.name, tile.width(), tile.height());
  if (!label.shown) return;
  painter.save();
  painter.setClipPath(shape);
  const QRectF textArea(tile.left() + 7, tile.top() + 7, tile.width() - 12, tile.height() - 7);
  auto drawWithShadow = [&](const QRectF& area, const QString& text, const QColor& textColor) {
    // Black at 54 % with no offset, blurred by a radius of 4, so the text reads on any tile colour.
    // Its picture covers the lines the text takes, not the whole tile below them: blurring a big
    // tile's area at every repaint held the screen for a tenth of a second while a scan ran.
    const double linesHeight = std::ceil(painter.boundingRect(area, Qt::TextWordWrap, text).bottom() - area.top()) + 1;
    const QSizeF lines(area.width(), std::min(linesHeight, std::max(0.0, area.height())));
    const QString key = text + QChar(0) + painter.font().key() + QChar(0) + QString::number(lines.width(), 'g', 17) +
                        QChar(0) + QString::number(lines.height(), 'g', 17);
    QImage shadow = painted.value(key);
    if (shadow.isNull()) shadow = earlier.value(key);
    if (shadow.isNull()) {
      shadow = blurredTextShadow(text, painter.font(), lines, 0.54);
      ++blurred;
    }
    painter.drawImage(area.topLeft() - QPointF(kShadowMargin, kShadowMargin), shadow);
    painted.insert(key, shadow);
    painter.setPen(textColor);
    QRectF used;
    painter.drawText(area, Qt::TextWordWrap, text, &used);
    return used;
  };
  painter.setFont(uiFont(label.namePixelSize, QFont::Bold));
  const QRectF nameArea = drawWithShadow(textArea, label.name, Qt::white);
  if (label.showsSize) {
    painter.setFont(uiFont(label.sizePixelSize, QFont::Medium));
    QRectF sizeArea = textArea;
    sizeArea.setTop(nameArea.bottom());
    drawWithShadow(sizeArea, toReadableFileSize(node.sizeBytes), QColor(255, 255, 255, 220));
  }
  painter.restore();
}

// Paints every tile of `scene`; `shadows` goes in with those of the paint before and comes out
// with those of this one.
void paintScene(QPainter& painter, const TreemapScene& scene, ShadowCache& shadows, size_t& blurred) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  ShadowCache painted;
  const size_t count = std::min(scene.rects.size(), scene.nodes.size());
  for (size_t i = 0; i < count; ++i) paintTile(painter, scene, i, shadows, painted, blurred);
  shadows = std::move(painted);  // shadows no label of this paint used go
}

}  // namespace

bool TreemapScene::operator==(const TreemapScene& other) const {
  const auto sameNode = [](const FileNode& a, const FileNode& b) {
    return a.path == b.path && a.name == b.name && a.sizeBytes == b.sizeBytes && a.isDirectory == b.isDirectory &&
           a.extension == b.extension;
  };
  return size == other.size && pixelRatio == other.pixelRatio && rects == other.rects &&
         selectedPath == other.selectedPath && hovered == other.hovered &&
         std::equal(nodes.begin(), nodes.end(), other.nodes.begin(), other.nodes.end(), sameNode);
}

TreemapScene TreemapCanvas::scene() const {
  return TreemapScene{.size = size(),
                      .pixelRatio = devicePixelRatioF(),
                      .nodes = nodes_,
                      .rects = rects_,
                      .selectedPath = selected_ ? std::optional<QString>(selected_->path) : std::nullopt,
                      .hovered = hoveredIndex_};
}

void TreemapCanvas::setLiveFrames(bool live) {
  if (live == liveFrames_) return;
  liveFrames_ = live;
  if (!live) {
    frame_ = {};
    frameScene_.reset();
  }
  update();
}

void TreemapCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (liveFrames_) {
    // The tiles as last drawn away from the UI thread; a frame of what changed since is on its way.
    const TreemapScene now = scene();
    if (frameScene_ != now) drawFrameAside(now);
    if (!frame_.isNull()) painter.drawImage(QPointF(0, 0), frame_);
  } else {
    paintScene(painter, scene(), shadows_, shadowsBlurred_);
  }
  if (showsFocusRing_ && hasFocus() && focusedIndex_ && isTileShown(*focusedIndex_)) {
    // Outside the tile's own outline, which shows the selection and the hover, the accent on the
    // gap round the tile; inside it a ring that stands out on the tile's own colour, which the
    // accent does not (a blue tile).
    const AppPalette palette = paletteFor(this);
    const QRectF rect = rects_[*focusedIndex_];
    painter.setRenderHint(QPainter::Antialiasing);
    paintFocusMark(painter, rect.adjusted(-0.5, -0.5, 0.5, 0.5), palette, 7);
    const QColor tile = getNodeColor(nodes_[*focusedIndex_], *focusedIndex_);
    paintFocusMark(painter, rect.adjusted(2.75, 2.75, -2.75, -2.75), tileFocusRing(tile, palette.surface), 5);
  }
}

// Qt fills a large area by handing its parts to threads and waiting for them: fifty tiles with
// their labels kept the UI thread a frame and more at each refresh of a scan. While a scan
// refreshes the map, frames are drawn on a worker from a copy of the scene, one at a time; the
// newest one arrives through the event loop.
void TreemapCanvas::drawFrameAside(const TreemapScene& scene) {
  if (frameDrawing_) return;  // the frame that lands asks for the next
  frameDrawing_ = true;
  QThreadPool::globalInstance()->start([scene, shadows = shadows_, mailbox = frameMailbox_]() mutable {
    QImage frame(scene.size * scene.pixelRatio, QImage::Format_ARGB32_Premultiplied);
    size_t blurred = 0;
    if (!frame.isNull()) {
      frame.setDevicePixelRatio(scene.pixelRatio);
      frame.fill(Qt::transparent);
      QPainter painter(&frame);
      paintScene(painter, scene, shadows, blurred);
    }
    std::lock_guard lock(mailbox->mutex);
    if (mailbox->canvas == nullptr) return;
    QMetaObject::invokeMethod(
        mailbox->canvas,
        [canvas = mailbox->canvas, scene = std::move(scene), frame = std::move(frame), shadows = std::move(shadows),
         blurred]() mutable {
          canvas->frameDrawn(std::move(scene), std::move(frame), std::move(shadows), blurred);
        },
        Qt::QueuedConnection);
  });
}

void TreemapCanvas::frameDrawn(TreemapScene scene, QImage frame, QHash<QString, QImage> shadows, size_t blurred) {
  frameDrawing_ = false;
  shadowsBlurred_ += blurred;
  if (!liveFrames_) return;
  shadows_ = std::move(shadows);
  frame_ = std::move(frame);
  frameScene_ = std::move(scene);
  update();
}

TreemapCanvas::~TreemapCanvas() {
  std::lock_guard lock(frameMailbox_->mutex);
  frameMailbox_->canvas = nullptr;  // a frame still being drawn lands nowhere
}

}  // namespace volmera
