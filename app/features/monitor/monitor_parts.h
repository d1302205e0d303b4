// The small pieces the monitor's sections are built of: labels for changing text, tinted pills,
// and framed panels of label/value rows.
#pragma once

#include <initializer_list>
#include <vector>

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace volmera {

struct AppPalette;

namespace monitor_parts {

// One decimal, halves rounded up ("42.5").
QString fixed1(double value);
// A label for outside or changing text: never read as markup.
QLabel* plainLabel(int pixelSize, int weight, QWidget* parent = nullptr);
// A small rounded tag: text in `color` on a tint of it.
void tintedPill(QLabel* pill, const QColor& color);
// A framed surface named `name`, its border in `border`.
QString cardSheet(const QString& name, const AppPalette& palette, const QColor& border);
// A framed surface that follows the theme.
QFrame* card(const QString& name);
QLabel* heading(const QString& text);

// A label in a 190-pixel column, the value beside it, wrapping.
class SpecRow : public QWidget {
 public:
  explicit SpecRow(const QString& label);
  void setValue(const QString& value);
  QString value() const;

 private:
  QLabel* value_;
};

std::vector<SpecRow*> specRows(std::initializer_list<const char*> labels);
// A panel of rows: a card with a heading over `rows`; `body`, when given, receives its column.
QFrame* panel(const QString& name, const QString& title, const std::vector<SpecRow*>& rows, QVBoxLayout** body);

}  // namespace monitor_parts
}  // namespace volmera
