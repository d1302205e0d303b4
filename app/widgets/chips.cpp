#include "app/widgets/chips.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/core/theme/app_fonts.h"
#include "app/core/theme/focus_mark.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"

namespace volmera {
namespace {

// Chosen, the chip is filled with the accent, on which the text colour would not stand out
// three to one in the dark theme: it takes the outline of a filled button then.
void markChipFocus(ChoiceChip* chip, const AppPalette& palette) {
  markFocusOf(chip, chip->isChecked() ? focusMarkOn(palette.accent) : palette.textPrimary, ChoiceChip::kCornerRadius);
}

}  // namespace

ChoiceChip::ChoiceChip(const QString& label, QWidget* parent) : QPushButton(label, parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setFont(uiFont(12, QFont::Medium));
  // Never squeezed below its text: a row of chips scrolls or wraps instead.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // A style sheet drops a corner radius above half the height, so the height is fixed.
  setFixedHeight(28);
  followTheme(this, [this](const AppPalette& palette) {
    setStyleIfChanged(this, QString("QPushButton { background: %1; color: %2; font-weight: 400; border: 1px solid %3; "
                                    "border-radius: %6px; padding: 0 9px; }"
                                    " QPushButton:hover { background: %4; }"
                                    " QPushButton:checked { background: %5; color: white; font-weight: 700;"
                                    " border-color: %5; }")
                                .arg(cssColor(palette.surfaceAlt), cssColor(palette.textPrimary),
                                     cssColor(palette.border), cssColor(palette.hover), cssColor(palette.accent))
                                .arg(kCornerRadius));
    markChipFocus(this, palette);
  });
  connect(this, &QAbstractButton::toggled, this, [this] { markChipFocus(this, paletteFor(this)); });
}

StatChip::StatChip(const AppIcon& icon, QWidget* parent) : QFrame(parent) {
  setObjectName("statChip");
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  followThemeWithStyleSheet(this, [](const AppPalette& palette) {
    return QString("QFrame#statChip { background: %1; border: 1px solid %2; border-radius: 8px; }")
        .arg(cssColor(palette.surfaceAlt), cssColor(palette.border));
  });
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 4, 10, 4);
  row->setSpacing(6);
  row->addWidget(new IconGlyph(icon, 14, &AppPalette::textSecondary));
  label_ = themedLabel(QString(), 12, QFont::Medium, &AppPalette::textPrimary);
  row->addWidget(label_);
}

void StatChip::setText(const QString& text) { label_->setText(text); }
QString StatChip::text() const { return label_->text(); }

}  // namespace volmera
