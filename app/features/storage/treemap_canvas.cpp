#include "app/features/storage/treemap_canvas.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWidgetAction>
#include <cmath>
#include <vector>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/theme/app_palette.h"
#include "app/features/storage/storage_rules.h"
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
    if (!underMouse()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hoverColor());
    painter.drawRoundedRect(rect().adjusted(4, 2, -4, -2), 6, 6);
  }

 private:
  QColor hoverColor() const { return paletteFor(this).hover; }
  std::function<void()> onChoose_;
};

QColor withAlpha(QColor color, int alpha) {
  color.setAlpha(alpha);
  return color;
}

}  // namespace

TreemapCanvas::TreemapCanvas(Callbacks callbacks, QWidget* parent) : QWidget(parent), callbacks_(std::move(callbacks)) {
  setMouseTracking(true);
  // Clicks focus the map too, so the screen's keys work after a click on it; the ring shows
  // only when Tab brought the focus.
  setFocusPolicy(Qt::StrongFocus);
}

void TreemapCanvas::focusInEvent(QFocusEvent* event) {
  showsFocusRing_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  update();
}

void TreemapCanvas::focusOutEvent(QFocusEvent*) {
  showsFocusRing_ = false;
  update();
}

void TreemapCanvas::setNodes(const std::vector<FileNode>& nodes) {
  nodes_.assign(nodes.begin(), nodes.begin() + static_cast<std::ptrdiff_t>(std::min(nodes.size(), kTreemapItemLimit)));
  if (hoveredIndex_ && *hoveredIndex_ >= nodes_.size()) setHovered(std::nullopt);
  relayout();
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
  if (auto index = tileAt(event->position())) {
    callbacks_.tap(FileNode(nodes_[*index]));
  }
}

void TreemapCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  releaseEndsDoubleClick_ = true;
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
              "<div style='font-size:10px; color:%7'>Click to select \u2022 Double-click to open \u2022 Right-click for actions</div>")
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
    entry->setDefaultWidget(new MenuRow(icon, iconColor, label, labelColor, semiBold, [entry] { entry->trigger(); }));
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

// One pass of a box blur of `radius` over `image`, a black picture that varies only in its
// alpha, along its rows or along its columns.
void boxBlurAlpha(QImage& image, int radius, bool alongColumns) {
  const int length = alongColumns ? image.height() : image.width();
  const int lines = alongColumns ? image.width() : image.height();
  std::vector<int> source(static_cast<size_t>(length));
  for (int line = 0; line < lines; ++line) {
    auto pixel = [&](int i) -> QRgb& {
      return reinterpret_cast<QRgb*>(image.scanLine(alongColumns ? i : line))[alongColumns ? line : i];
    };
    for (int i = 0; i < length; ++i) source[static_cast<size_t>(i)] = qAlpha(pixel(i));
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += i >= 0 && i < length ? source[static_cast<size_t>(i)] : 0;
    for (int i = 0; i < length; ++i) {
      pixel(i) = qRgba(0, 0, 0, sum / (2 * radius + 1));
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
  x = std::max(overlay.left() + kPadding, std::min(x, overlay.right() + 1 - kPadding - menu.width()));
  y = std::max(overlay.top() + kPadding, std::min(y, overlay.bottom() + 1 - kPadding - menu.height()));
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
  // Three box passes each way come close to a Gaussian of sigma 2.8, the blur a radius of 4 gives.
  for (int pass = 0; pass < 3; ++pass) {
    boxBlurAlpha(image, 2, false);
    boxBlurAlpha(image, 2, true);
  }
  // The shadow's own opacity.
  QImage shadow(image.size(), QImage::Format_ARGB32_Premultiplied);
  shadow.fill(Qt::transparent);
  QPainter painter(&shadow);
  painter.setOpacity(opacity);
  painter.drawImage(0, 0, image);
  return shadow;
}

void TreemapCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const size_t count = std::min(rects_.size(), nodes_.size());
  for (size_t i = 0; i < count; ++i) paintTile(painter, i);
  if (showsFocusRing_) {
    painter.setPen(QPen(paletteFor(this).textPrimary, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
  }
}

void TreemapCanvas::paintTile(QPainter& painter, size_t index) {
  const QRectF& rect = rects_[index];
  if (rect.width() < 4 || rect.height() < 4) return;
  const FileNode& node = nodes_[index];
  const bool hovered = hoveredIndex_ == index;
  const bool selected = selected_ && selected_->path == node.path;
  const QColor color = getNodeColor(node, index);

  const QRectF tile = rect.adjusted(1.5, 1.5, -1.5, -1.5);
  QPainterPath shape;
  shape.addRoundedRect(tile, 6, 6);
  const auto [fromAlpha, toAlpha] = hovered ? std::pair{240, 200} : selected ? std::pair{255, 230} : std::pair{200, 160};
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
    const QImage shadow = blurredTextShadow(text, painter.font(), area.size(), 0.54);
    painter.drawImage(area.topLeft() - QPointF(kShadowMargin, kShadowMargin), shadow);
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

}  // namespace volmera
