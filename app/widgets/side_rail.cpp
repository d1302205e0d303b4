/*
 * Builds the fixed navigation rail: a header with the app mark, title and theme toggle, a
 * scrolling column of destination entries, and Settings in a footer below it. Each entry is a
 * RailButton that asks the router to navigate when clicked but never checks itself.
 * SideRail::setCurrentPath checks the entries whose path property matches and animates their fill,
 * icon form and text colour. The toggle flips the theme through the provider scope, and it
 * animates between sun and moon when palette, style or parent events report a new mode. The rail
 * paints its own background, because its scroll area and list fill nothing.
 */
#include "app/widgets/side_rail.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/core/constants/app_constants.h"
#include "app/core/constants/app_icons.h"
#include "app/core/router/app_router.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/theme/app_palette.h"
#include "app/services/theme_mode_provider.h"
#include "app/widgets/app_divider.h"
#include "app/core/theme/focus_mark.h"
#include "app/widgets/icon_glyph.h"

namespace volmera {
namespace {

// Selection fade of an entry, in milliseconds; kToggleMs is the length of the sun/moon turn.
constexpr int kSelectionMs = 180;
constexpr int kToggleMs = 250;
// Each entry's fixed height, which is also the height of its sizeHint.
constexpr int kItemHeight = 40;
constexpr int kIconSize = 20;
// Fixed colours that are not taken from the palette, so the sun and moon keep their hue in both
// themes.
const QColor kSunColor(0xE3B341);
const QColor kMoonColor(0x58A6FF);

// An entry's resting icon, chosen icon, label and router path. The label and path are UTF-8
// literals, converted to QString when the entry is built.
struct SideRailDestination {
  AppIcon icon;
  AppIcon selectedIcon;
  const char* label;
  const char* path;
};

// The icon font ships one (filled) form of most icons: an entry at rest draws its icon's outline,
// the chosen entry the filled selected icon.
constexpr SideRailDestination kMainDestinations[] = {
    {AppIcons::dashboard, AppIcons::dashboard, "Dashboard", "/"},
    {AppIcons::storage, AppIcons::storage, "Storage", "/storage"},
    {AppIcons::cleaningServices, AppIcons::cleaningServices, "Cleaner", "/cleaner"},
    {AppIcons::fitnessCenter, AppIcons::fitnessCenter, "Large Files", "/large-files"},
    {AppIcons::contentCopy, AppIcons::copyAll, "Duplicates", "/duplicates"},
    {AppIcons::apps, AppIcons::apps, "Uninstaller", "/uninstaller"},
    {AppIcons::search, AppIcons::search, "Search", "/search"},
    {AppIcons::monitorHeart, AppIcons::monitorHeart, "Monitor", "/monitor"},
    {AppIcons::insights, AppIcons::insights, "Activity", "/activity"},
};
// Kept out of kMainDestinations so that it goes into the footer rather than the scrolling list.
constexpr SideRailDestination kSettingsDestination{AppIcons::settings, AppIcons::settings,
                                                   "Settings", "/settings"};

// The colour itself at zero opacity, used as the start of each fade-in of the outline and fill.
QColor transparentOf(const QColor& color) { return withOpacity(color, 0); }

// A button of the rail: Tab reaches it and it shows the focus mark then (a click leaves none
// behind); Enter presses it as Space does.
class RailButton : public QAbstractButton {
 public:
  // With Tab focus only, a mouse press does not take focus, so no focus mark is left behind after
  // a click.
  explicit RailButton(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::TabFocus); }

 protected:
  // A plain Enter or Return (the keypad flag is allowed) clicks once. Auto-repeats, modified
  // presses and every other key go to the base handler.
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || event->isAutoRepeat() || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
      QAbstractButton::keyPressEvent(event);
      return;
    }
    // Accepted so that the press does not travel on to the parent widget.
    event->accept();
    click();
  }
};

class SideRailItem final : public RailButton {
 public:
  SideRailItem(const SideRailDestination& destination, QWidget* parent)
      : RailButton(parent), destination_(destination), animation_(new QVariantAnimation(this)) {
    // Checkable so that isChecked holds the selected state. The empty nextCheckState means a click
    // never changes it.
    setCheckable(true);
    setText(QString::fromUtf8(destination.label));
    // setCurrentPath compares this property with the path being shown.
    setProperty("path", QString::fromUtf8(destination.path));
    setCursor(Qt::PointingHandCursor);
    // Hover events make the entry repaint on enter and leave, so the underMouse fill appears and
    // clears.
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kItemHeight);
    animation_->setDuration(kSelectionMs);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step stores the fraction in selection_ (0 at rest, 1 chosen) and repaints.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      selection_ = value.toDouble();
      update();
    });
  }

  // A call with the current state does nothing, so reapplying the same path does not restart a
  // fade. A hidden entry jumps straight to the end value, as in the first setCurrentPath from the
  // constructor.
  void setSelected(bool selected) {
    if (selected == isChecked()) return;
    setChecked(selected);
    animation_->stop();
    if (!isVisible()) {
      selection_ = selected ? 1.0 : 0.0;
      return;
    }
    // The fade starts from the current fraction, so a reversal mid-fade runs from there, for
    // example from 0.4 back to 0.
    animation_->setStartValue(selection_);
    animation_->setEndValue(selected ? 1.0 : 0.0);
    animation_->start();
  }

  // The rail width less the list's 12-pixel side margins: 220 - 24 = 196.
  QSize sizeHint() const override { return {SideRail::kWidth - 24, kItemHeight}; }

 protected:
  // The path shown decides the selection, not the click.
  void nextCheckState() override {}

  void paintEvent(QPaintEvent*) override {
    const AppPalette palette = AppPalette::of(this);
    // On a dark theme the subtle accent is used at 30% opacity.
    const QColor selectedFill =
        palette.isDark ? withOpacity(palette.accentSubtle, 0.3) : palette.accentSubtle;
    const QColor selectedOutline = withOpacity(palette.accentBorder, 0.4);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so it is not cut at the
    // widget's edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The outline and fill both blend from transparent with selection_; at 0.5 they are halfway.
    painter.setPen(QPen(lerpColor(transparentOf(selectedOutline), selectedOutline, selection_), 1));
    painter.setBrush(lerpColor(transparentOf(selectedFill), selectedFill, selection_));
    painter.drawRoundedRect(box, 8, 8);
    // The hover fill lies over the selection's, so the entry under the pointer shows it either way.
    if (underMouse()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(withOpacity(palette.hover, 0.6));
      painter.drawRoundedRect(box, 8, 8);
    }

    // At rest the outlined icon, once chosen the filled (selected) one.
    const bool chosen = selection_ >= 0.5;
    // The icon sits 12 pixels from the left and is centred vertically: (40 - 20) / 2 gives y 10.
    const QRect iconBox(12, (height() - kIconSize) / 2, kIconSize, kIconSize);
    paintGlyph(painter, iconBox, chosen ? destination_.selectedIcon : destination_.icon, kIconSize,
               lerpColor(palette.textSecondary, palette.accent, selection_),
               chosen ? GlyphForm::filled : GlyphForm::outlined);

    const QColor selectedText = palette.isDark ? palette.textPrimary : palette.accent;
    painter.setPen(lerpColor(palette.textSecondary, selectedText, selection_));
    // The weight follows the checked state, not the fade, so it changes at once.
    painter.setFont(uiFont(13, isChecked() ? 600 : 400));
    // iconBox.right() is 12 + 20 - 1 = 31, so the text starts at x 44 and stops 8 pixels before
    // the right edge.
    const QRect textBox = rect().adjusted(iconBox.right() + 13, 0, -8, 0);
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, text());
    // Painted last so the focus mark lies over the fill, icon and text.
    if (hasFocus()) paintFocusMark(painter, rect(), palette);
  }

 private:
  SideRailDestination destination_;
  QVariantAnimation* animation_;
  double selection_ = 0;
};

// Sun on a dark theme, moon on a light one; the icon turns and fades into the other when the
// theme changes.
class ThemeToggleButton final : public RailButton {
 public:
  explicit ThemeToggleButton(QWidget* parent)
      : RailButton(parent), animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("themeToggle"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedSize(32, 32);
    animation_->setDuration(kToggleMs);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      progress_ = value.toDouble();
      update();
    });
    // The first call has followed_ false, so it only sets the glyph and tooltip and does not
    // animate.
    followTheme();
  }

 protected:
  // These events can mean a new theme or a new ancestor to take the theme from, so the mode is
  // checked again. Each event still goes on to the base handler.
  bool event(QEvent* event) override {
    switch (event->type()) {
      case QEvent::PaletteChange:
      case QEvent::ApplicationPaletteChange:
      case QEvent::StyleChange:
      case QEvent::ParentChange:
        followTheme();
        break;
      default:
        break;
    }
    return QAbstractButton::event(event);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(withOpacity(AppPalette::of(this).hover, 0.6));
      painter.drawRoundedRect(rect(), 8, 8);
    }
    painter.setFont(iconFont(18));
    // The old glyph fades out as it turns to 90°; once the turn is complete it is not drawn. The
    // new glyph fades in from -90° to upright. At progress 0.5 both are at half opacity, at 45°
    // and -45°.
    if (progress_ < 1.0) drawGlyph(painter, !showsSun_, 1.0 - progress_, 90.0 * progress_);
    drawGlyph(painter, showsSun_, progress_, -90.0 * (1.0 - progress_));
    if (hasFocus()) paintFocusMark(painter, rect(), AppPalette::of(this));
  }


 private:
  // Returns early when the mode is unchanged, so repeated palette events do not restart the turn.
  // On the first call, or while hidden, it jumps straight to the end state.
  void followTheme() {
    const bool dark = isDarkMode(this);
    if (followed_ && dark == showsSun_) return;
    showsSun_ = dark;
    setToolTip(dark ? QStringLiteral("Switch to Light Mode") : QStringLiteral("Switch to Dark Mode"));
    if (followed_ && isVisible()) {
      animation_->stop();
      progress_ = 0;
      animation_->start();
    } else {
      progress_ = 1.0;
    }
    followed_ = true;
    update();
  }

  // save and restore keep this glyph's opacity, rotation and pen from reaching the next glyph or
  // the focus mark.
  void drawGlyph(QPainter& painter, bool sun, double opacity, double degrees) const {
    painter.save();
    painter.setOpacity(opacity);
    // The origin is moved to the centre so the rotation pivots there; the text rectangle is then
    // laid out around that origin.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(degrees);
    painter.setPen(sun ? kSunColor : kMoonColor);
    const AppIcon& icon = sun ? AppIcons::lightMode : AppIcons::darkMode;
    painter.drawText(QRectF(-width() / 2.0, -height() / 2.0, width(), height()), Qt::AlignCenter,
                     icon.glyph());
    painter.restore();
  }

  QVariantAnimation* animation_;
  double progress_ = 1.0;
  bool showsSun_ = false;
  bool followed_ = false;
};

// The app's mark: the disc icon on an accent tint.
class AppMark final : public QWidget {
 public:
  explicit AppMark(QWidget* parent) : QWidget(parent) { setFixedSize(32, 32); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppPalette palette = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(palette.accent, 0.12));
    painter.drawRoundedRect(rect(), 8, 8);
    painter.setPen(palette.accent);
    painter.setFont(iconFont(18));
    painter.drawText(rect(), Qt::AlignCenter, AppIcons::appMark.glyph());
  }
};

}  // namespace

SideRail::SideRail(ProviderScope& scope, AppRouter& router, QWidget* parent)
    : QWidget(parent), themeToggle_(new ThemeToggleButton(this)) {
  setFixedWidth(kWidth);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(16, 18, 12, 18);
  header->setSpacing(10);
  header->addWidget(new AppMark(this));
  auto* title = new QLabel(QString::fromUtf8(kAppTitle), this);
  title->setTextFormat(Qt::PlainText);
  title->setFont(uiFont(16, 700));
  header->addWidget(title);
  header->addStretch(1);
  header->addWidget(themeToggle_);
  // The scope is captured by reference, so it must outlive the rail.
  connect(themeToggle_, &QAbstractButton::clicked, this,
          [&scope] { scope.read(themeModeProvider)->toggleTheme(); });

  auto* list = new QWidget();
  auto* listLayout = new QVBoxLayout(list);
  listLayout->setContentsMargins(12, 12, 12, 12);
  listLayout->setSpacing(4);
  // Makes an entry parented to the rail and connects its click to router.go with the entry's path.
  // It then adds the entry to the given layout and appends it to entries_, so the main entries
  // come first and Settings last.
  const auto addEntry = [&](const SideRailDestination& destination, QVBoxLayout* into) {
    auto* item = new SideRailItem(destination, this);
    const QString path = QString::fromUtf8(destination.path);
    // The router is both the connection's context and a by-reference capture, so the connection
    // ends when the router is destroyed.
    connect(item, &QAbstractButton::clicked, &router, [&router, path] { router.go(path); });
    into->addWidget(item);
    entries_.push_back(item);
  };
  for (const SideRailDestination& destination : kMainDestinations) addEntry(destination, listLayout);
  listLayout->addStretch(1);

  // The main entries scroll when the window is too short for them, while the header and footer
  // stay in place.
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(list);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the entries themselves
  // The viewport and list fill nothing, so the rail background painted in paintEvent shows through
  // them.
  scroll->viewport()->setAutoFillBackground(false);
  list->setAutoFillBackground(false);

  auto* footer = new QVBoxLayout();
  footer->setContentsMargins(12, 8, 12, 12);
  // Added after the loop, so Settings is the last of entries_.
  addEntry(kSettingsDestination, footer);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(header);
  layout->addWidget(new AppDivider(Qt::Horizontal, &AppPalette::divider, this));
  // Stretch 1 gives the scroll area all the spare height between the two dividers.
  layout->addWidget(scroll, 1);
  layout->addWidget(new AppDivider(Qt::Horizontal, &AppPalette::divider, this));
  layout->addLayout(footer);

  // The entries are not yet visible, so the initial selection is set without a fade.
  setCurrentPath(router.currentPath());
}

// A path that matches no entry leaves every entry unchecked. The static_cast holds because only
// addEntry fills entries_, and it always adds a SideRailItem.
void SideRail::setCurrentPath(const QString& path) {
  for (QAbstractButton* entry : entries_) {
    static_cast<SideRailItem*>(entry)->setSelected(entry->property("path").toString() == path);
  }
}

// The only fill behind the header, list and footer.
void SideRail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), AppPalette::of(this).railBackground);
}

}  // namespace volmera
