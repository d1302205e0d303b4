/*
 * Keeps one process-wide table from a class name to an accessible role and an optional value
 * function, and on the first registration installs an accessibility factory. For an object whose
 * class name is in the table and that is a widget, the factory builds a QAccessibleWidget with
 * that role, whose Value text comes from the function and whose other texts come from the base
 * class. `describeFillWidgets` registers a progress-bar role whose value is a fraction shown as a
 * percentage.
 */
#include "app/widgets/painted_accessible.h"

#include <algorithm>

#include <QAccessibleWidget>
#include <QHash>
#include <QWidget>

#include "app/core/utils/decimal_format.h"

namespace volmera {
namespace {

struct Description {
  QAccessible::Role role;
  std::function<QString(const QWidget&)> value;
};

// A function-local static, so the table exists on first use, whichever call reaches it first.
QHash<QString, Description>& descriptions() {
  static QHash<QString, Description> registered;
  return registered;
}

class PaintedWidgetAccessible final : public QAccessibleWidget {
 public:
  PaintedWidgetAccessible(QWidget* widget, const Description& description)
      : QAccessibleWidget(widget, description.role), value_(description.value) {}

  QString text(QAccessible::Text text) const override {
    // Only the Value text is replaced, and only when a value function was given; names and
    // descriptions come from QAccessibleWidget.
    if (text == QAccessible::Value && value_) return value_(*widget());
    return QAccessibleWidget::text(text);
  }

 private:
  std::function<QString(const QWidget&)> value_;
};

QAccessibleInterface* paintedWidgetAccessible(const QString& className, QObject* object) {
  const auto found = descriptions().constFind(className);
  // Matching is by exact class name, so a subclass of a registered class is not described unless
  // it is registered itself.
  if (found == descriptions().constEnd() || !object->isWidgetType()) return nullptr;
  return new PaintedWidgetAccessible(static_cast<QWidget*>(object), *found);
}

}  // namespace

void describePaintedWidgets(const QMetaObject& type, QAccessible::Role role, std::function<QString(const QWidget&)> value) {
  // The static's initialiser runs once, so the factory is installed on the first registration and
  // never again.
  static const bool installed = (QAccessible::installFactory(paintedWidgetAccessible), true);
  (void)installed;
  descriptions().insert(QString::fromLatin1(type.className()), Description{role, std::move(value)});
}

void describeFillWidgets(const QMetaObject& type, std::function<double(const QWidget&)> fill) {
  describePaintedWidgets(type, QAccessible::ProgressBar, [fill = std::move(fill)](const QWidget& widget) {
    // The fraction is clamped before it is scaled: 1.4 becomes 100 and −0.2 becomes 0, then
    // formatted with no decimals and given a "%" sign.
    return QString::fromStdString(formatFixed(std::clamp(fill(widget), 0.0, 1.0) * 100, 0)) + "%";
  });
}

}  // namespace volmera
