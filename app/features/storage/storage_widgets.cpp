/*
 * Small widgets and helpers, each coloured by a pointer to an `AppPalette` member that is resolved
 * against the palette in use when it paints or restyles. `IconGlyph` and `themedLabel` restyle
 * through a theme callback, while `ElidedLabel` and `Spinner` read the palette in `paintEvent`.
 * `showSnackBar` puts a temporary label on the anchor's window and removes it after a delay.
 */
#include "app/features/storage/storage_widgets.h"

#include <QPainter>
#include <QPointer>

#include "app/core/theme/app_fonts.h"

namespace volmera {

IconGlyph::IconGlyph(const AppIcon& icon, int pixelSize, PaletteColor color, QWidget* parent)
    : QLabel(parent), color_(color) {
  setFont(iconFont(pixelSize));
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignCenter);
  // One spare pixel on each side of the glyph: a 24-pixel icon gets a 26×26 box.
  setFixedSize(pixelSize + 2, pixelSize + 2);
  setIcon(icon);
  followTheme(this, [this](const AppPalette& palette) { showColor(palette); });
}

void IconGlyph::setIcon(const AppIcon& icon) { setText(icon.glyph()); }

void IconGlyph::setColor(PaletteColor color) {
  color_ = color;
  showColor(paletteFor(this));
}

void IconGlyph::showColor(const AppPalette& palette) {
  // `palette.*color_` picks the named member, so changing the theme or calling `setColor` restyles
  // with no stored colour.
  setStyleIfChanged(this, "color: " + cssColor(palette.*color_) + "; background: transparent;");
}

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
  // The horizontal policy is Ignored so layouts may squeeze the label to any width; `paintEvent`
  // then cuts the text to fit.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  setToolTip(QString());
  // `sizeHint` is the text's full advance, so the layout must ask for it again.
  updateGeometry();
  update();
}

void ElidedLabel::setColor(PaletteColor color) {
  color_ = color;
  update();
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  return QSize(metrics.horizontalAdvance(text_), metrics.height());
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QFontMetrics(font()).height()); }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(paletteFor(this).*color_);
  // The text is cut at each paint against the current width, so resizing the label needs no extra
  // work.
  const QString shown = fontMetrics().elidedText(text_, Qt::ElideRight, width());
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

Spinner::Spinner(int diameter, PaletteColor color, QWidget* parent) : QWidget(parent), color_(color) {
  setFixedSize(diameter, diameter);
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // At 8 degrees per 16 ms tick, a full turn takes 45 ticks, about 0.72 s.
    angle_ = (angle_ + 8) % 360;
    update();
  });
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The stroke is a tenth of the diameter, at least 2: a 40-pixel spinner draws a 4-pixel arc.
  QPen pen(paletteFor(this).*color_, std::max(2, width() / 10), Qt::SolidLine, Qt::RoundCap);
  painter.setPen(pen);
  // The stroke is inset by its own width so the round caps stay inside the widget.
  const qreal inset = pen.widthF();
  // Qt takes angles in sixteenths of a degree; the 270° arc leaves a quarter gap that shows the
  // turning.
  painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -angle_ * 16, 270 * 16);
}

// The timer runs only while the spinner is visible, so a hidden one costs no repaints.
void Spinner::showEvent(QShowEvent*) { timer_.start(); }
void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }

void showSnackBar(QWidget* anchor, const QString& text, const QColor& background, int milliseconds) {
  if (!anchor) return;
  QWidget* host = anchor->window();
  auto* bar = new QLabel(host);
  bar->setTextFormat(Qt::PlainText);
  bar->setText(text);
  bar->setWordWrap(true);
  bar->setStyleSheet("QLabel { background: " + cssColor(background) +
                     "; color: white; border-radius: 8px; padding: 12px 16px; font-size: 13px; }");
  // In an 800-pixel window the bar wraps at 752 pixels and is never narrower than 200, then sits
  // centred 24 pixels above the bottom edge.
  bar->setMaximumWidth(std::max(200, host->width() - 48));
  bar->adjustSize();
  bar->move((host->width() - bar->width()) / 2, host->height() - bar->height() - 24);
  bar->raise();
  bar->show();
  // The timer's context is the bar itself, so if the window deletes the bar first, the timeout
  // does nothing.
  QTimer::singleShot(milliseconds, bar, &QObject::deleteLater);
}

QIcon glyphIcon(const AppIcon& icon, const QColor& color, int pixelSize) {
  QPixmap pixmap(pixelSize * 2, pixelSize * 2);  // drawn at twice the size for sharp scaling
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setFont(iconFont(pixelSize * 2));
  painter.setPen(color);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, icon.glyph());
  painter.end();
  return QIcon(pixmap);
}

void setStyleIfChanged(QWidget* widget, const QString& sheet) {
  if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

QLabel* themedLabel(const QString& text, int pixelSize, int weight, PaletteColor color) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);  // names and paths are shown as they are, never as markup
  label->setFont(uiFont(pixelSize, weight));
  followThemeWithStyleSheet(label, [color](const AppPalette& palette) {
    return "color: " + cssColor(palette.*color) + "; background: transparent;";
  });
  return label;
}

QString cssColor(const QColor& color) {
  return QString("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

}  // namespace volmera
