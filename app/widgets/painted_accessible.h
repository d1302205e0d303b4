// What a screen reader is told about a widget that only paints (a bar, a chart): Qt would offer
// it as a bare client area, which readers pass over. A class registered here is offered with
// the role given, its accessible name (which the screen showing it sets: what it stands for),
// and, where it has one, its value as text ("62%").
#pragma once

#include <functional>

#include <QAccessible>
#include <QString>

class QWidget;

namespace volmera {

// For widgets of class `type` (exactly that class); registering a class again replaces it.
void describePaintedWidgets(const QMetaObject& type, QAccessible::Role role,
                            std::function<QString(const QWidget&)> value = {});
// For widgets that paint how full something is (a bar, a ring): progress bars whose value is
// `fill` (a fraction, limited to 0..1) as a whole percent.
void describeFillWidgets(const QMetaObject& type, std::function<double(const QWidget&)> fill);

}  // namespace volmera
