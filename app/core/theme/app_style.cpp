#include "app/core/theme/app_style.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QWidget>
#include <QWidgetAction>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/core/theme/focus_mark.h"

namespace volmera {

namespace {

// Whether the desktop composes windows, so that a see-through window shows what lies under it:
// always on Wayland; on X11 while a compositing manager holds its selection for the screen.
bool desktopComposes() {
  const QString platform = QGuiApplication::platformName();
  if (platform.startsWith(QLatin1String("wayland"))) return true;
  if (platform != QLatin1String("xcb")) return false;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) return false;
  xcb_connection_t* connection = x11->connection();
  // The display's first screen: the one a desktop of one screen per display has.
  const std::string selection = "_NET_WM_CM_S0";
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 1, static_cast<uint16_t>(selection.size()), selection.c_str());
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                  &free);
  if (!atom || atom->atom == XCB_ATOM_NONE) return false;
  std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr), &free);
  return owner && owner->owner != XCB_NONE;
}

bool takesWheelWhenFocused(const QWidget* widget) {
  return widget->inherits("QComboBox") || widget->inherits("QAbstractSpinBox");
}

QPointer<AppStyle>& latestStyle() {
  static QPointer<AppStyle> style;
  return style;
}

}  // namespace

void paintCheckBox(QPainter& painter, const QRectF& box, bool checked, const AppPalette& palette, PaletteColor fill) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(checked ? Qt::NoPen : QPen(palette.textSecondary, 1.5));
  painter.setBrush(checked ? palette.*fill : Qt::transparent);
  painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
  if (checked) {
    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.70);
    tick.lineTo(box.left() + box.width() * 0.76, box.top() + box.height() * 0.32);
    painter.setPen(QPen(palette.isDark ? palette.background : palette.surface, 2.2, Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
  }
  painter.restore();
}

void AppStyle::unpolish(QWidget* widget) {
  if (takesWheelWhenFocused(widget)) widget->removeEventFilter(this);
  QProxyStyle::unpolish(widget);
}

bool AppStyle::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel || !watched->isWidgetType() || static_cast<QWidget*>(watched)->hasFocus()) {
    return QProxyStyle::eventFilter(watched, event);
  }
  // Handled here but not accepted: the application hands it on to the widgets round it.
  event->ignore();
  return true;
}

AppStyle::AppStyle(TooltipShadows shadows)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))),
      shadows_(shadows == TooltipShadows::always || desktopComposes()) {
  latestStyle() = this;
}

AppStyle* AppStyle::latest() { return latestStyle(); }

bool AppStyle::castsTooltipShadows() const { return shadows_; }

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  // Fusion's own focus frame would stand inside the theme's outline, a second mark of one focus.
  if (element == PE_FrameFocusRect && widget != nullptr && marksFocusWithOutline(widget)) return;
  if (element != PE_IndicatorCheckBox) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  const AppPalette palette = widget != nullptr ? AppPalette::of(widget) : AppPalette::dark();
  paintCheckBox(*painter, option->rect, (option->state & State_On) != 0, palette);
}

void AppStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  // Text fields and drop-downs show the theme's focus outline; the field inside a spin box or
  // an editable drop-down leaves it to the box round it.
  const bool field = widget->inherits("QLineEdit") || widget->inherits("QComboBox") ||
                     widget->inherits("QAbstractSpinBox") || widget->inherits("QPlainTextEdit") ||
                     widget->inherits("QTextEdit");
  const QWidget* parent = widget->parentWidget();
  const bool inner = parent != nullptr && (parent->inherits("QComboBox") || parent->inherits("QAbstractSpinBox"));
  if (field && !inner) markFocusOf(widget, &AppPalette::accent);
  // Check boxes draw their box by hand (paintCheckBox): the outline is their focus mark too.
  if (widget->inherits("QCheckBox")) markFocusOf(widget, &AppPalette::accent, 4);
  // The arrow keys move a tab bar's choice: the tab chosen carries the outline while the bar has
  // the focus.
  if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
    markFocusOf(tabs, &AppPalette::accent, 6, [tabs] {
      return tabs->hasFocus() && tabs->currentIndex() >= 0 ? QRectF(tabs->tabRect(tabs->currentIndex())) : QRectF();
    });
  }
  // A menu's entry the keys (or the pointer) reached carries the outline over its hover fill;
  // an entry that is a widget of its own paints its mark itself, over the menu.
  if (auto* menu = qobject_cast<QMenu*>(widget)) {
    markFocusOf(menu, &AppPalette::accent, 6, [menu] {
      QAction* active = menu->activeAction();
      const auto* own = qobject_cast<QWidgetAction*>(active);
      if (active == nullptr || active->isSeparator() || (own != nullptr && own->defaultWidget() != nullptr)) {
        return QRectF();
      }
      return QRectF(menu->actionGeometry(active));
    });
  }
  // A wheel turned to scroll the page must not change a choice that passes under the pointer:
  // drop-downs and spin boxes take the wheel only once focused, and a wheel takes no focus.
  if (takesWheelWhenFocused(widget)) {
    if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(this);
  }
  // The toolkit's tooltip window: see-through round its box, where the shadow falls.
  if (!shadows_ || !widget->inherits("QTipLabel") || widget->graphicsEffect() != nullptr) return;
  widget->setAttribute(Qt::WA_TranslucentBackground);
  auto* shadow = new QGraphicsDropShadowEffect(widget);
  shadow->setColor(QColor(0, 0, 0, 51));
  shadow->setOffset(0, kTooltipShadowOffset);
  shadow->setBlurRadius(kTooltipShadowBlur);
  widget->setGraphicsEffect(shadow);
}

}  // namespace volmera
