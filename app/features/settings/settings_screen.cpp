/*
 * Builds the settings page: a header, then five titled section cards for appearance, safety,
 * scanner, alerts and about, all inside one scrolling page. The three theme cards do not select
 * themselves on click; they set the mode on themeModeProvider through scope_, and the screen's
 * watch on that provider calls showThemeMode, which updates the badge and the cards' selected
 * states. The four ToggleSwitch controls take their starting state from SettingsService once, in
 * the constructor, and write each change straight back to it. ThemeOptionCard and ToggleSwitch
 * paint themselves, reading the current palette at every paint so that a theme change shows on the
 * next repaint.
 */
#include "app/features/settings/settings_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "app/core/constants/app_icons.h"
#include "app/core/state/provider_scope.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/theme/theme_follower.h"
#include "app/services/settings_service.h"
#include "app/services/theme_mode_provider.h"
#include "app/widgets/header_titles.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/scrolling_page.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {
namespace {

// Length of a theme card's selection blend; a card that is not visible jumps straight to this time
// instead of animating.
constexpr int kSelectionMs = 180;
// A theme card this wide shows its title and subtitle whole.
constexpr int kLeastThemeCardWidth = 250;

// QColor::fromRgb(QRgb) ignores the alpha byte, so the table's colours, which carry no alpha, come
// out fully opaque rather than transparent.
QColor opaque(QRgb rgb) { return QColor::fromRgb(rgb); }

// One theme choice: icon, title and subtitle; the current one outlined and tinted in the accent
// colour with a check mark. A change of selection blends over a short animation.
class ThemeOptionCard : public QAbstractButton {
 public:
  // Title is also set as the button text and the accessible name, so assistive tools and tests can
  // find the card even though its painting is custom.
  ThemeOptionCard(const QString& title, const QString& subtitle, const AppIcon& icon, QColor iconColor)
      : title_(title), subtitle_(subtitle), icon_(icon), iconColor_(iconColor) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    setText(title);
    setMinimumHeight(88);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    blend_.setDuration(kSelectionMs);
    // Each animation step repaints the card, which reads the blended value back through
    // progress().
    QObject::connect(&blend_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  }
  QSize sizeHint() const override { return {200, 88}; }

  // The blend starts from the current progress, not from 0 or 1, so a reversal mid-animation
  // carries on smoothly: deselecting at 0.4 runs from 0.4 down to 0.0.
  void setSelected(bool selected) {
    // Repeating the same state is a no-op, so showThemeMode can set all three cards each time and
    // only the cards that actually change animate.
    if (selected == selected_) return;
    selected_ = selected;
    blend_.stop();
    blend_.setStartValue(progress());
    blend_.setEndValue(selected ? 1.0 : 0.0);
    if (isVisible()) {
      blend_.start();
    } else {
      // Setting the time to the full duration leaves the animation's value at the end value and
      // its time above zero, so progress() reads the final state at once.
      blend_.setCurrentTime(kSelectionMs);
    }
    update();
  }
  bool selected() const { return selected_; }

 protected:
  // Until any blend has run (not running, time still 0), the animation holds no meaningful value,
  // so progress falls back to 1 or 0 from selected_; after a blend ends, its time stays at the
  // duration and the end value is used.
  double progress() const {
    return blend_.state() == QAbstractAnimation::Running || blend_.currentTime() > 0 ? blend_.currentValue().toDouble()
                                                                                    : (selected_ ? 1.0 : 0.0);
  }

  void paintEvent(QPaintEvent*) override {
    const AppPalette palette = paletteFor(this);
    const double t = progress();
    // In a dark palette the tint is the accent at 12% opacity; a light palette uses its own
    // accentSubtle colour.
    const QColor selectedFill = palette.isDark ? withOpacity(palette.accent, 0.12) : palette.accentSubtle;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Border colour blends from the plain border to the accent, and the pen thickens to 1.5 once
    // the blend passes halfway.
    painter.setPen(QPen(lerpColor(palette.border, palette.accent, t), t > 0.5 ? 1.5 : 1));
    painter.setBrush(lerpColor(palette.surfaceAlt, selectedFill, t));
    painter.drawRoundedRect(box, 12, 12);
    // Focus ring is drawn 2 px inside the border, so it shows as a second outline whether or not
    // the card is selected.
    if (hasFocus()) {
      painter.setPen(QPen(palette.textPrimary, 1.5));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 10, 10);
    }

    painter.setPen(iconColor_);
    painter.setFont(iconFont(26));
    painter.drawText(QRectF(16, 0, 32, height()), Qt::AlignVCenter | Qt::AlignLeft, icon_.glyph());
    painter.setPen(lerpColor(palette.textPrimary, palette.accent, t));
    painter.setFont(uiFont(14, 600));
    // Texts start at x 58, clear of the 32-wide icon column at x 16, and stop 40 px short of the
    // right edge to leave room for the check badge.
    const QRectF texts(58, 0, width() - 58 - 40, height());
    // Title box ends, and subtitle box begins, 2 px below the middle: at a height of 88 both meet
    // at y 46, so the title sits on that line and the subtitle hangs from it.
    painter.drawText(texts.adjusted(0, 0, 0, -height() / 2.0 + 2), Qt::AlignBottom | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(title_, Qt::ElideRight, static_cast<int>(texts.width())));
    painter.setPen(palette.textSecondary);
    painter.setFont(uiFont(12, 400));
    painter.drawText(texts.adjusted(0, height() / 2.0 + 2, 0, 0), Qt::AlignTop | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(subtitle_, Qt::ElideRight, static_cast<int>(texts.width())));
    // Check badge is a radius-9 circle centred 22 px in from the top-right corner; both the circle
    // and the white check fade in with t.
    if (t > 0) {
      const QPointF centre(width() - 22, 22);
      painter.setPen(Qt::NoPen);
      painter.setBrush(withOpacity(palette.accent, t));
      painter.drawEllipse(centre, 9, 9);
      painter.setPen(withOpacity(Qt::white, t));
      painter.setFont(iconFont(14));
      painter.drawText(QRectF(centre.x() - 9, centre.y() - 9, 18, 18), Qt::AlignCenter, AppIcons::check.glyph());
    }
  }

 private:
  QString title_;
  QString subtitle_;
  AppIcon icon_;
  QColor iconColor_;
  bool selected_ = false;
  QVariantAnimation blend_;
};

// Returns the themed card frame and hands back its body layout through `body`, so the caller can
// fill in rows.
QFrame* sectionCard(QVBoxLayout** body) {
  auto* frame = new QFrame;
  frame->setObjectName("settingsCard");
  followThemeWithStyleSheet(frame, [](const AppPalette& palette) {
    return QString("QFrame#settingsCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
        .arg(cssColor(palette.surface), cssColor(palette.border));
  });
  *body = new QVBoxLayout(frame);
  (*body)->setContentsMargins(20, 16, 20, 16);
  (*body)->setSpacing(12);
  return frame;
}

// A title and subtitle on the left, `trailing` on the right.
QWidget* settingRow(const QString& title, const QString& subtitle, QWidget* trailing) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 4, 0, 4);
  line->setSpacing(16);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(themedLabel(title, 14, 600, &AppPalette::textPrimary));
  // With no subtitle only the title label is added, leaving no empty second line.
  if (!subtitle.isEmpty()) {
    QLabel* sub = themedLabel(subtitle, 12, 400, &AppPalette::textSecondary);
    sub->setWordWrap(true);
    texts->addWidget(sub);
  }
  line->addLayout(texts, 1);
  // Null `trailing` gives a row of text only.
  if (trailing) line->addWidget(trailing, 0, Qt::AlignVCenter);
  return row;
}

// Colours are pointers to palette members, resolved anew in each palette given to the style
// callback, so the pill recolours with the theme.
void pill(QLabel* label, PaletteColor text, PaletteColor fill, PaletteColor border) {
  followThemeWithStyleSheet(label, [text, fill, border](const AppPalette& palette) {
    return QString("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 10px; padding: 2px 10px; }")
        .arg(cssColor(palette.*text), cssColor(palette.*fill), cssColor(palette.*border));
  });
}

// The system case and any value not listed fall through to "System".
QString modeName(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::dark: return QStringLiteral("Dark");
    case ThemeMode::light: return QStringLiteral("Light");
    case ThemeMode::system: break;
  }
  return QStringLiteral("System");
}

}  // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  // Fixed at its 40 by 22 hint, so layouts never stretch the track.
  setFixedSize(sizeHint());
}

// Track ends are half-circles, with radius half its height; the thumb's radius is 3 less, and it
// sits 3 px in from the end. At 40 by 22 the track is 38 by 20 from (1,1), the radius is 7, and
// the thumb centre is at x 11 off or x 29 on.
void ToggleSwitch::paintEvent(QPaintEvent*) {
  const AppPalette palette = paletteFor(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool on = isChecked();
  const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
  painter.setPen(QPen(hasFocus() ? palette.textPrimary : palette.border, hasFocus() ? 1.5 : 1.0));
  // Dark palette: a 35% accent track with an accent thumb. Light palette: a solid accent track
  // with a white thumb. Off: a surfaceAlt track with a muted thumb.
  painter.setBrush(on ? (palette.isDark ? withOpacity(palette.accent, 0.35) : palette.accent) : palette.surfaceAlt);
  painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  painter.setPen(Qt::NoPen);
  painter.setBrush(on ? (palette.isDark ? palette.accent : QColor(Qt::white)) : palette.textMuted);
  const double radius = track.height() / 2 - 3;
  const double x = on ? track.right() - 3 - radius : track.left() + 3 + radius;
  painter.drawEllipse(QPointF(x, track.center().y()), radius, radius);
}

SettingsScreen::SettingsScreen(ProviderScope& scope, QWidget* parent) : QWidget(parent), scope_(scope) {
  SettingsService& settings = SettingsService::instance();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(28, 24, 28, 28);
  column->setSpacing(14);

  column->addWidget(new HeaderTitles(
      {.mark = new IconGlyph(AppIcons::settings, 28, &AppPalette::accent),
       .markSpacing = 12,
       .title = themedLabel("Settings & Preferences", 24, 700, &AppPalette::textPrimary),
       .subtitle = themedLabel("Configure appearance, scanner behavior, safety checks, and system alerts", 13, 400,
                               &AppPalette::textSecondary)}));

  // Adds a spaced heading and a section card to the column, then returns the card's body layout
  // for the rows, so sections appear in the order they are made.
  auto section = [column](const QString& name) {
    column->addSpacing(6);
    column->addWidget(themedLabel(name, 15, 600, &AppPalette::textPrimary));
    QVBoxLayout* body = nullptr;
    column->addWidget(sectionCard(&body));
    return body;
  };

  QVBoxLayout* appearance = section("Appearance & Theme");
  // Starts empty; showThemeMode fills it at the end of the constructor.
  activeBadge_ = themedLabel("", 12, 600, &AppPalette::accent);
  pill(activeBadge_, &AppPalette::accent, &AppPalette::accentSubtle, &AppPalette::accentBorder);
  appearance->addWidget(settingRow("Interface Theme", {}, activeBadge_));
  // Three cards in a row, or one under the other where the three would cut their texts.
  auto* optionCards = new QWidget;
  WrapLayout* options = WrapLayout::cells(kLeastThemeCardWidth, 3, optionCards);
  options->setEvenRows(true);
  options->setSpacing(12);
  struct Option {
    ThemeMode mode;
    const char* title;
    const char* subtitle;
    AppIcon icon;
    QRgb color;
  };
  // Colours are written as plain RGB with no alpha, made opaque by opaque().
  const Option choices[] = {
      {ThemeMode::dark, "Dark Mode", "Deep obsidian & low glare", AppIcons::darkMode, 0x58A6FF},
      {ThemeMode::light, "Light Mode", "Crisp & high readability", AppIcons::lightMode, 0xE3B341},
      {ThemeMode::system, "System Default", "Syncs with Windows theme", AppIcons::computer, 0x10B981},
  };
  for (const Option& option : choices) {
    auto* card = new ThemeOptionCard(option.title, option.subtitle, option.icon, opaque(option.color));
    const ThemeMode mode = option.mode;
    // The card's look is not changed here: the provider's new mode comes back through themeWatch_
    // to showThemeMode, which selects the card.
    connect(card, &QAbstractButton::clicked, this, [this, mode] { scope_.read(themeModeProvider)->setThemeMode(mode); });
    // One slot per ThemeMode, indexed by the enum's value, as themeOption reads it back.
    themeOptions_[static_cast<int>(mode)] = card;
    options->addWidget(card);
  }
  appearance->addWidget(optionCards);

  // Each switch shows its new state at once and is stored without waiting.
  auto toggle = [](bool on, auto store) {
    auto* control = new ToggleSwitch;
    control->setChecked(on);
    // setChecked runs before this connect, so loading the stored value does not write it back; the
    // switch is the context object, so the connection ends with the switch.
    QObject::connect(control, &QAbstractButton::toggled, control, [store](bool value) { store(value); });
    return control;
  };
  // Each starting state is read once here; a later change made to the service elsewhere does not
  // reach these switches.
  confirmDeletion_ = toggle(settings.getConfirmDeletion(),
                            [](bool value) { SettingsService::instance().setConfirmDeletion(value); });
  autoCleanOnExit_ = toggle(settings.getAutoCleanTempOnExit(),
                            [](bool value) { SettingsService::instance().setAutoCleanTempOnExit(value); });
  skipReparsePoints_ = toggle(settings.getSkipReparsePoints(),
                              [](bool value) { SettingsService::instance().setSkipReparsePoints(value); });
  notifyOnLowDisk_ = toggle(settings.getNotifyOnLowDisk(),
                            [](bool value) { SettingsService::instance().setNotifyOnLowDisk(value); });

  QVBoxLayout* safety = section("Safety & Deletion");
  safety->addWidget(settingRow("Confirm Before Deletion",
                               "Show a confirmation dialog before moving files to the Recycle Bin.", confirmDeletion_));
  safety->addWidget(settingRow("Auto-empty Temporary Files on Exit",
                               "Clean Windows user temp files automatically when closing Volmera.", autoCleanOnExit_));

  QVBoxLayout* scanner = section("Filesystem Scanner Engine");
  scanner->addWidget(settingRow("Skip Reparse Points & Symlinks",
                                "Prevents circular traversal and double-counting junction points.", skipReparsePoints_));
  // A fixed badge, not tied to any setting.
  QLabel* optimized = themedLabel("Optimized", 12, 600, &AppPalette::success);
  pill(optimized, &AppPalette::success, &AppPalette::successSubtle, &AppPalette::successBorder);
  scanner->addWidget(settingRow("Native Worker Threads",
                                "Scans run on a dedicated native background thread that lists each folder through "
                                "its open descriptor, reading sizes, times and kinds in large batches.",
                                optimized));

  QVBoxLayout* alerts = section("Storage Alerts & Health");
  // The threshold is put into the text once, when the screen is made.
  alerts->addWidget(settingRow("Low Disk Space Warning",
                               QString("Alert when any drive has less than %1 GB free space remaining.")
                                   .arg(settings.getLowDiskThresholdGb()),
                               notifyOnLowDisk_));

  QVBoxLayout* about = section("About Volmera");
  auto* aboutTitle = new QHBoxLayout;
  aboutTitle->setSpacing(10);
  aboutTitle->addWidget(new IconGlyph(AppIcons::pieChart, 22, &AppPalette::accent));
  aboutTitle->addWidget(themedLabel("Volmera — Commercial Windows Disk Suite", 14, 600, &AppPalette::textPrimary), 1);
  about->addLayout(aboutTitle);
  about->addWidget(themedLabel("Version 1.0.0 (Windows x64 Release Build)", 12, 400, &AppPalette::textSecondary));
  about->addWidget(themedLabel("Built with Qt 6 Widgets and a native C++ engine", 12, 400, &AppPalette::textMuted));
  checkForUpdates_ = new QPushButton("Check for Updates");
  checkForUpdates_->setCursor(Qt::PointingHandCursor);
  checkForUpdates_->setFocusPolicy(Qt::TabFocus);
  // Icon is rebuilt in the new colour on each theme change, since glyphIcon draws it in one
  // colour.
  followTheme(checkForUpdates_, [button = checkForUpdates_](const AppPalette& palette) {
    button->setIcon(glyphIcon(AppIcons::fileDownload, palette.textPrimary, 16));
    styleOutlinedButton(button, palette.textPrimary, palette.border);
  });
  // No request of any kind: there is nothing to look up.
  connect(checkForUpdates_, &QPushButton::clicked, this, [this] {
    // Shows a fixed message in the success colour for 3000 ms.
    showSnackBar(this, "You are using the latest version of Volmera (1.0.0).", paletteFor(this).success, 3000);
  });
  about->addWidget(checkForUpdates_, 0, Qt::AlignLeft);
  column->addStretch(1);

  QScrollArea* page = scrollingPage(content);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(page);

  // The watch handles later mode changes, and the direct call shows the mode current now.
  themeWatch_ = scope_.watch(themeModeProvider, liveness_.bind([this](const ThemeMode& mode) { showThemeMode(mode); }));
  showThemeMode(scope_.read(themeModeProvider)->state());
}

SettingsScreen::~SettingsScreen() = default;

// Each slot was filled in the constructor, one per ThemeMode.
QAbstractButton* SettingsScreen::themeOption(ThemeMode mode) const { return themeOptions_[static_cast<int>(mode)]; }

void SettingsScreen::showThemeMode(ThemeMode mode) {
  activeBadge_->setText("Active: " + modeName(mode));
  // Every card is told its state, true only for `mode`; setSelected skips unchanged cards, so a
  // switch animates just the old card and the new one.
  for (ThemeMode each : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
    // The cast holds because every slot holds a ThemeOptionCard made in the constructor.
    static_cast<ThemeOptionCard*>(themeOption(each))->setSelected(each == mode);
  }
}

}  // namespace volmera
