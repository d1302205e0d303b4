/*
 * Builds the monitor's shared widgets: plain-text labels, tinted pills, theme-following card
 * frames and panels of label/value rows. specRows makes the rows and panel puts them in a card
 * under a heading. The caller keeps the row pointers so it can set their values on later polls.
 */
#include "app/features/monitor/monitor_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/core/theme/app_fonts.h"
#include "app/core/theme/theme_follower.h"
#include "app/core/utils/decimal_format.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"

namespace volmera::monitor_parts {

QString fixed1(double value) { return QString::fromStdString(formatFixed(value, 1)); }

QLabel* plainLabel(int pixelSize, int weight, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(uiFont(pixelSize, weight));
  return label;
}

void tintedPill(QLabel* pill, const QColor& color) {
  // The text is in the full colour, and the fill and border are the same colour at 12% and 40%
  // opacity.
  setStyleIfChanged(pill, QString("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 10px;"
                                  " padding: 2px 8px; }")
                              .arg(cssColor(color), cssColor(withOpacity(color, 0.12)), cssColor(withOpacity(color, 0.4))));
}

QString cardSheet(const QString& name, const AppPalette& palette, const QColor& border) {
  // The object-name selector limits the rule to the frame named `name`, so other frames inside the
  // card keep their own look.
  return QString("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
      .arg(name, cssColor(palette.surface), cssColor(border));
}

QFrame* card(const QString& name) {
  auto* frame = new QFrame;
  frame->setObjectName(name);
  // `name` is captured by copy, so the lambda does not depend on the caller's string.
  followThemeWithStyleSheet(frame, [name](const AppPalette& palette) { return cardSheet(name, palette, palette.border); });
  return frame;
}

QLabel* heading(const QString& text) { return themedLabel(text, 15, 600, &AppPalette::textPrimary); }

SpecRow::SpecRow(const QString& label) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 0, 6);
  row->setSpacing(12);
  auto* name = themedLabel(label, 13, 400, &AppPalette::textSecondary);
  // A fixed label width lines up every row's values in one column, and top alignment keeps the
  // label on the first line when the value wraps.
  name->setFixedWidth(190);
  name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  value_ = plainLabel(13, 600);
  value_->setWordWrap(true);
  followThemeWithStyleSheet(value_, [](const AppPalette& palette) {
    return "color: " + cssColor(palette.textPrimary) + "; background: transparent;";
  });
  row->addWidget(name);
  row->addWidget(value_, 1);
}

void SpecRow::setValue(const QString& value) { value_->setText(value); }
QString SpecRow::value() const { return value_->text(); }

std::vector<SpecRow*> specRows(std::initializer_list<const char*> labels) {
  std::vector<SpecRow*> rows;
  // Rows start without a parent, and adding them to a panel's layout gives them one.
  for (const char* label : labels) rows.push_back(new SpecRow(QString::fromUtf8(label)));
  return rows;
}

QFrame* panel(const QString& name, const QString& title, const std::vector<SpecRow*>& rows, QVBoxLayout** body) {
  QFrame* frame = card(name);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(18, 16, 18, 16);
  column->setSpacing(4);
  column->addWidget(heading(title));
  for (SpecRow* row : rows) column->addWidget(row);
  if (body) *body = column;
  return frame;
}

}  // namespace volmera::monitor_parts
