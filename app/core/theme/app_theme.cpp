/*
 * Turns an AppPalette into a theme: a QPalette, a style sheet built from a table of text styles
 * and a template of widget rules, and the UI font, packed into AppThemeData. applyTheme records
 * the theme on a root widget as a dynamic property, makes sure an AppStyle is the application
 * style, then sets the app-wide font, palette and style sheet, and emits the change signal last.
 * themeOf finds the recorded theme again by walking up a widget's parents. setTextStyle and
 * setStyleRole set the properties that the sheet's selectors match, then restyle the widget so
 * that the selectors are matched again.
 */
#include "app/core/theme/app_theme.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

#include "app/core/theme/app_fonts.h"
#include "app/core/theme/app_style.h"
#include "app/core/theme/theme_follower.h"
#include "app/core/theme/focus_mark.h"

namespace volmera {
namespace {

// The dynamic property that holds the applied AppThemeData on a root widget; themeOf reads it from
// each ancestor.
constexpr const char* kThemeProperty = "volmeraTheme";

// One row per TextStyle: the name written into a widget's textStyle property and matched by the
// sheet, the size in pixels, the CSS weight, the letter spacing in absolute pixels, and the
// palette member that colours it.
struct TextStyleValues {
  TextStyle style;
  const char* name;
  int pixelSize;
  int weight;
  double letterSpacing;
  // A pointer to a member, read against whichever palette textStyleRules is given, so one table
  // serves both themes.
  QColor AppPalette::* color;
};

// Fourteen rows, one for each TextStyle enumerator. The sheet cannot carry letter spacing, so
// setTextStyle applies that column through the font; only displayLarge has a nonzero value.
constexpr TextStyleValues kTextStyles[] = {
    {TextStyle::displayLarge, "displayLarge", 32, 700, -0.5, &AppPalette::textPrimary},
    {TextStyle::displayMedium, "displayMedium", 28, 600, 0, &AppPalette::textPrimary},
    {TextStyle::headlineLarge, "headlineLarge", 24, 700, 0, &AppPalette::textPrimary},
    {TextStyle::headlineMedium, "headlineMedium", 20, 600, 0, &AppPalette::textPrimary},
    {TextStyle::headlineSmall, "headlineSmall", 18, 600, 0, &AppPalette::textPrimary},
    {TextStyle::titleLarge, "titleLarge", 16, 600, 0, &AppPalette::textPrimary},
    {TextStyle::titleMedium, "titleMedium", 14, 600, 0, &AppPalette::textPrimary},
    {TextStyle::titleSmall, "titleSmall", 13, 600, 0, &AppPalette::textPrimary},
    {TextStyle::bodyLarge, "bodyLarge", 14, 400, 0, &AppPalette::textPrimary},
    {TextStyle::bodyMedium, "bodyMedium", 13, 400, 0, &AppPalette::textSecondary},
    {TextStyle::bodySmall, "bodySmall", 12, 400, 0, &AppPalette::textMuted},
    {TextStyle::labelLarge, "labelLarge", 13, 600, 0, &AppPalette::textPrimary},
    {TextStyle::labelMedium, "labelMedium", 12, 500, 0, &AppPalette::textSecondary},
    {TextStyle::labelSmall, "labelSmall", 11, 500, 0, &AppPalette::textMuted},
};

// A linear search of the table; a value that has no row falls back to the first row, displayLarge.
const TextStyleValues& valuesOf(TextStyle style) {
  for (const TextStyleValues& values : kTextStyles) {
    if (values.style == style) return values;
  }
  return kTextStyles[0];
}

// Colours the theme fixes beside the palette, one pair per use.
struct FixedColors {
  QColor onPrimary;
  QColor secondary;
  QColor tooltipBackground;
  QColor tooltipText;
};

// Only the dark flag picks the set. The tooltip text colour is the same in both sets.
FixedColors fixedColors(bool dark) {
  return dark ? FixedColors{QColor(0x0D1117), QColor(0x3FB950), QColor(0x2D333B), QColor(0xF0F6FC)}
              : FixedColors{QColor(Qt::white), QColor(0x1A7F37), QColor(0x24292F), QColor(0xF0F6FC)};
}

// Opaque colours become "#rrggbb". Any other colour becomes rgba() with its alpha as a 0–255
// integer, which Qt style sheets accept; an alpha of 153 gives "rgba(r, g, b, 153)".
QString css(const QColor& color) {
  if (color.alpha() == 255) return color.name(QColor::HexRgb);
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alpha());
}

// setColor without a group sets a role for every colour group.
QPalette buildPalette(const AppPalette& p, const FixedColors& fixed) {
  QPalette palette;
  palette.setColor(QPalette::Window, p.background);
  palette.setColor(QPalette::WindowText, p.textPrimary);
  palette.setColor(QPalette::Base, p.surface);
  palette.setColor(QPalette::AlternateBase, p.surfaceAlt);
  palette.setColor(QPalette::Text, p.textPrimary);
  palette.setColor(QPalette::PlaceholderText, p.textMuted);
  palette.setColor(QPalette::Button, p.surface);
  palette.setColor(QPalette::ButtonText, p.textPrimary);
  palette.setColor(QPalette::BrightText, p.danger);
  palette.setColor(QPalette::Highlight, p.accent);
  palette.setColor(QPalette::HighlightedText, fixed.onPrimary);
  palette.setColor(QPalette::Link, p.accent);
  palette.setColor(QPalette::LinkVisited, p.accent);
  palette.setColor(QPalette::ToolTipBase, fixed.tooltipBackground);
  palette.setColor(QPalette::ToolTipText, fixed.tooltipText);
  palette.setColor(QPalette::Light, p.hover);
  palette.setColor(QPalette::Midlight, p.surfaceAlt);
  palette.setColor(QPalette::Mid, p.border);
  palette.setColor(QPalette::Dark, p.border);
  palette.setColor(QPalette::Shadow, p.shadow);
  // Comes after the role-wide setColor calls, which would otherwise overwrite it: disabled text in
  // these three roles turns muted, and every other disabled role keeps its active colour.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, p.textMuted);
  }
  return palette;
}

// One rule per table row. bodySmall, for example, gives *[textStyle="bodySmall"] { font-size:
// 12px; font-weight: 400; color: <textMuted>; }.
QString textStyleRules(const AppPalette& p) {
  QString rules;
  for (const TextStyleValues& values : kTextStyles) {
    rules += QStringLiteral("*[textStyle=\"%1\"] { font-size: %2px; font-weight: %3; color: %4; }\n")
                 .arg(values.name)
                 .arg(values.pixelSize)
                 .arg(values.weight)
                 .arg(css(p.*values.color));
  }
  return rules;
}

// The multi-argument arg calls replace the lowest-numbered markers still left in the template. The
// first call fills %1–%9, the second %10–%13 and the last %14. A new colour needs the next free
// number and an argument in the matching place, or the markers shift.
QString buildStyleSheet(const AppPalette& p, const FixedColors& fixed) {
  QString sheet = textStyleRules(p);
  sheet += QStringLiteral(R"(
QFrame[styleRole="card"] { background: %1; border: 1px solid %2; border-radius: 12px; }
QDialog { background: %1; }
QPushButton {
  background: %4; color: white; border: none; border-radius: 8px;
  padding: 8px 16px; font-size: 13px; font-weight: 600;
}
QPushButton:hover { background: %5; }
QPushButton:disabled { background: %6; color: %7; }
QPushButton[styleRole="outlined"] { background: transparent; color: %8; border: 1px solid %2; }
QPushButton[styleRole="outlined"]:hover { background: %9; }
QPushButton[styleRole="text"] { background: transparent; color: %4; padding: 8px 8px; }
QPushButton[styleRole="text"]:hover { background: %9; }
QToolButton { background: transparent; border: none; border-radius: 8px; padding: 4px; }
QToolButton:hover { background: %9; }
QLineEdit, QComboBox, QSpinBox, QPlainTextEdit, QTextEdit {
  background: %6; color: %8; border: 1px solid %2; border-radius: 8px; padding: 7px 10px;
  selection-background-color: %4; font-size: 13px;
}
QComboBox::drop-down { border: none; width: 24px; }
QComboBox QAbstractItemView {
  background: %1; color: %8; border: 1px solid %2; selection-background-color: %4; selection-color: %14;
}
QCheckBox { spacing: 8px; }
QCheckBox::indicator { width: 18px; height: 18px; }
QListView, QTreeView, QTableView { background: transparent; border: none; outline: none; }
QListView::item, QTreeView::item { border-radius: 8px; padding: 6px; color: %8; }
QListView::item:hover, QTreeView::item:hover { background: %9; }
QListView::item:selected, QTreeView::item:selected { background: %10; color: %8; }
QHeaderView::section { background: %1; color: %11; border: none; border-bottom: 1px solid %3; padding: 6px; }
QProgressBar { background: %6; border: none; border-radius: 4px; max-height: 8px; }
QProgressBar::chunk { background: %4; border-radius: 4px; }
QMenu { background: %1; color: %8; border: 1px solid %2; padding: 4px; }
QMenu::item { padding: 6px 16px; border-radius: 6px; }
QMenu::item:selected { background: %9; }
QToolTip {
  background: %12; color: %13; border: 1px solid %2; border-radius: 6px;
  padding: 4px 8px; font-size: 12px; font-weight: 500;
}
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle { background: %2; border-radius: 4px; min-height: 24px; min-width: 24px; margin: 2px; }
QScrollBar::handle:hover { background: %7; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)")
               .arg(css(p.surface), css(p.border), css(p.divider), css(p.accent),
                    css(p.accent.lighter(p.isDark ? 115 : 112)), css(p.surfaceAlt),
                    css(p.textMuted), css(p.textPrimary), css(withOpacity(p.hover, 0.6)))
               .arg(css(p.accentSubtle), css(p.textSecondary), css(fixed.tooltipBackground),
                    css(fixed.tooltipText))
               // The entry the keys reached in a drop-down's list is filled with the accent, which
               // stands out from the list, its text in what stands out on the accent.
               .arg(css(focusMarkOn(p.accent)));
  return sheet;
}

}  // namespace

namespace AppTheme {

// Each call builds a fresh theme from the palette.
AppThemeData light() { return fromPalette(AppPalette::light()); }

AppThemeData dark() { return fromPalette(AppPalette::dark()); }

// The font matches the sheet's 13px base size. extension keeps the whole AppPalette, because the
// QPalette carries only some of its colours.
AppThemeData fromPalette(const AppPalette& palette) {
  const FixedColors fixed = fixedColors(palette.isDark);
  return AppThemeData{
      .isDark = palette.isDark,
      .palette = buildPalette(palette, fixed),
      .font = uiFont(13, 400),
      .styleSheet = buildStyleSheet(palette, fixed),
      .extension = palette,
  };
}

}  // namespace AppTheme

// The theme applies to the whole application. root only marks where themeOf and the palette
// lookups will find it, so a second root replaces the app-wide look and keeps its own record.
void applyTheme(QWidget* root, const AppThemeData& theme) {
  // Recorded first: widgets repainting on the palette change below read it back.
  root->setProperty(kThemeProperty, QVariant::fromValue(theme));
  // latest() is the last AppStyle made and still alive. Reusing it keeps repeated calls from
  // installing a new style each time; QApplication::setStyle takes ownership of the one made here.
  AppStyle* style = AppStyle::latest();
  if (style == nullptr) {
    style = new AppStyle;
    QApplication::setStyle(style);
  }
  // The sheet's font-size and font-weight rules override this font wherever their selectors match.
  QApplication::setFont(theme.font);
  // With the shadow margin at 8 and the offset at 2, the tooltip gets margins of 6px at the top,
  // 8px at the sides and 10px at the bottom. The extra room below is where the downward shadow
  // falls.
  QApplication::setPalette(theme.palette);
  // Where tooltips cast their shadow, their see-through margin holds it.
  qApp->setStyleSheet(style->castsTooltipShadows()
                          ? theme.styleSheet + QString("QToolTip { margin: %1px %2px %3px %2px; }")
                                                   .arg(kTooltipShadowMargin - kTooltipShadowOffset)
                                                   .arg(kTooltipShadowMargin)
                                                   .arg(kTooltipShadowMargin + kTooltipShadowOffset)
                          : theme.styleSheet);
  // Last, so that widgets restyling themselves read the new theme.
  emit ThemeChanges::instance().applied();
}

// Comes from the fixed colours alone, with no palette involved.
QColor themeSecondaryColor(bool isDark) { return fixedColors(isDark).secondary; }

// Checks context itself first, then each parent, so the nearest root with a recorded theme wins. A
// null context, or one with no themed ancestor, gives nullopt.
std::optional<AppThemeData> themeOf(const QWidget* context) {
  for (const QWidget* widget = context; widget != nullptr; widget = widget->parentWidget()) {
    const QVariant value = widget->property(kThemeProperty);
    if (value.isValid()) return value.value<AppThemeData>();
  }
  return std::nullopt;
}

// Letter spacing is set through the widget's font only when the style's value is nonzero.
void setTextStyle(QWidget* widget, TextStyle style) {
  const TextStyleValues& values = valuesOf(style);
  widget->setProperty("textStyle", QString::fromLatin1(values.name));
  if (values.letterSpacing != 0) {
    QFont font = widget->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, values.letterSpacing);
    widget->setFont(font);
  }
  // Qt does not match property selectors again when a dynamic property changes. Unpolishing and
  // polishing makes the sheet pick up the new textStyle; AppStyle::polish also runs again and
  // updates the widget's focus outline in place.
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

// A role the sheet has no rule for matches nothing, and the widget keeps its plain look. The
// restyle below is needed for the same reason as in setTextStyle.
void setStyleRole(QWidget* widget, const char* role) {
  widget->setProperty("styleRole", QString::fromLatin1(role));
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

}  // namespace volmera
