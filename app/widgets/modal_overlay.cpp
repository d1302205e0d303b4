/*
 * Shows a dialog as a child widget spread over its anchor's whole window, with a card frame
 * centred on a painted scrim. The constructor builds the card and its column and watches both the
 * window and the card, so `fitToWindow` runs again on a window resize or a card layout request.
 * `open` shows, sizes and raises the overlay, blocks clicks on the card for a moment and places
 * the focus; `finish` hides it, gives the focus back, emits one signal and schedules deletion.
 * `ConfirmDialog` fills the column with a title row, a message, a slot for detail widgets and a
 * row of two buttons.
 */
#include "app/widgets/modal_overlay.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/core/theme/app_fonts.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"

namespace volmera {
namespace {

// The modal barrier: black at 54 %, in both themes.
const QColor kScrim(0, 0, 0, 138);

// A Tab stop is a widget whose policy includes Tab focus and that is visible and enabled; `open`
// and `focusNextPrevChild` both use this test, so the first focus and the Tab cycle pick from the
// same widgets.
bool takesTabFocus(const QWidget* widget) {
  return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled();
}

}  // namespace

// The parent is the anchor's top-level window, not the anchor itself, so the overlay covers the
// whole window; `parentWidget()` below always means that window.
ModalOverlay::ModalOverlay(QWidget* anchor, int cardWidth) : QWidget(anchor->window()), cardWidth_(cardWidth) {
  setObjectName("modalOverlay");
  // The overlay itself never holds the focus; it goes to the card's widgets, or to the card as a
  // last resort.
  setFocusPolicy(Qt::NoFocus);
  card_ = new QFrame(this);
  card_->setObjectName("dialogCard");
  followThemeWithStyleSheet(card_, [](const AppPalette& palette) {
    return QString("QFrame#dialogCard { background: %1; border: 1px solid %2; border-radius: %3px; }")
        .arg(cssColor(palette.surface), cssColor(palette.border))
        .arg(kCornerRadius);
  });
  content_ = new QVBoxLayout(card_);
  content_->setContentsMargins(24, 24, 24, 20);
  content_->setSpacing(14);
  // The window's resizes are caught in `eventFilter`, which keeps the overlay and its card fitted
  // to the new size.
  parentWidget()->installEventFilter(this);
  // A dialog whose content changes while it is open (another body, a longer text) is sized anew.
  card_->installEventFilter(this);
  // Constructing does not show anything; only `open` does.
  hide();
}

void ModalOverlay::open(QWidget* focus) {
  // Kept in a QPointer: if that widget is destroyed while the dialog is up, `finish` finds null
  // and restores nothing.
  focusBefore_ = QApplication::focusWidget();
  show();  // first, so that the card's content is styled when its height is taken
  fitToWindow();
  raise();
  // The timer below uses the card as its context, so if the card is gone before the interval ends
  // the lambda never runs.
  card_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  QTimer::singleShot(QApplication::doubleClickInterval(), card_,
                     [card = card_] { card->setAttribute(Qt::WA_TransparentForMouseEvents, false); });
  if (!focus) {
    // Walks the focus chain from the widget after the card until it comes round to the card again,
    // taking the first descendant of the card that is a Tab stop.
    for (QWidget* widget = card_->nextInFocusChain(); widget != card_; widget = widget->nextInFocusChain()) {
      if (card_->isAncestorOf(widget) && takesTabFocus(widget)) {
        focus = widget;
        break;
      }
    }
  }
  if (focus) {
    focus->setFocus(Qt::TabFocusReason);
  } else {
    // With no focusable widget in the card, the card itself takes the focus, so the focus never
    // stays on the screen behind.
    card_->setFocusPolicy(Qt::StrongFocus);
    card_->setFocus();
  }
}

// True once the click block set up in `open` has lifted.
bool ModalOverlay::takesClicks() const { return !card_->testAttribute(Qt::WA_TransparentForMouseEvents); }

void ModalOverlay::accept() { finish(true); }
void ModalOverlay::reject() { finish(false); }

void ModalOverlay::finish(bool accepted) {
  // Only the first accept or reject counts: a second one, such as Escape pressed before the
  // deferred deletion, emits nothing.
  if (closed_) return;
  closed_ = true;
  hide();
  if (focusBefore_) focusBefore_->setFocus(Qt::OtherFocusReason);
  // Signalled after the overlay is gone, so a handler may open the next dialog at once.
  if (accepted) {
    emit this->accepted();
  } else {
    emit rejected();
  }
  // Deferred, so the object still exists while slots connected to the signals run and until
  // control returns to the event loop.
  deleteLater();
}

void ModalOverlay::fitToWindow() {
  const QWidget* window = parentWidget();
  setGeometry(window->rect());
  // For example, a card width of 460 in a 400-pixel window gives min(460, 400 − 48) = 352; a
  // window narrower than 48 pixels gives 0 rather than a negative width.
  const int width = std::max(0, std::min(cardWidth_, window->width() - 2 * kWindowMargin));
  card_->setFixedWidth(width);
  // Uses the card's height for that width when its layout reports one, otherwise its size hint,
  // capped at the window height less both margins: content wanting 300 in a 280-pixel window gets
  // 232.
  const int height = std::min(card_->heightForWidth(width) > 0 ? card_->heightForWidth(width) : card_->sizeHint().height(),
                              std::max(0, window->height() - 2 * kWindowMargin));
  card_->setFixedHeight(height);
  // Centred with integer division, so an odd spare pixel goes below and to the right.
  card_->move((window->width() - width) / 2, (window->height() - height) / 2);
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* event) {
  // The `closed_` checks stop any refitting once the dialog has finished but is still waiting for
  // deletion.
  if (watched == parentWidget() && event->type() == QEvent::Resize && !closed_) fitToWindow();
  if (watched == card_ && event->type() == QEvent::LayoutRequest && !closed_ && isVisible()) fitToWindow();
  // Returning false lets every watched event go on to its target.
  return false;
}

// The chain is rebuilt on every Tab press, so widgets shown, hidden or disabled since `open` are
// taken into account.
bool ModalOverlay::focusNextPrevChild(bool next) {
  std::vector<QWidget*> chain;
  for (QWidget* widget = card_->nextInFocusChain(); widget != card_; widget = widget->nextInFocusChain()) {
    if (card_->isAncestorOf(widget) && takesTabFocus(widget)) chain.push_back(widget);
  }
  // With no Tab stop in the card, the key is still consumed, so the focus cannot leave for the
  // screen behind.
  if (chain.empty()) return true;
  const auto at = std::find(chain.begin(), chain.end(), QApplication::focusWidget());
  // When the focus is not on any chain widget, Tab goes to the first one and Shift+Tab to the
  // last.
  size_t index = 0;
  if (at != chain.end()) {
    const size_t current = static_cast<size_t>(at - chain.begin());
    // Wraps at both ends: with three widgets and the focus on the first, Shift+Tab gives (0 + 3 −
    // 1) % 3 = 2.
    index = next ? (current + 1) % chain.size() : (current + chain.size() - 1) % chain.size();
  } else if (!next) {
    index = chain.size() - 1;
  }
  chain[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void ModalOverlay::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  event->accept();  // keys stop here: the screen behind has no say while the dialog is up
}

// Clicks on the scrim are swallowed; they do not close the dialog.
void ModalOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ModalOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Only the scrim is painted here; the card paints itself on top as a child.
  painter.fillRect(rect(), kScrim);
}

// ---- ConfirmDialog ----

ConfirmDialog::ConfirmDialog(QWidget* anchor, const ConfirmDialogContent& content) : ModalOverlay(anchor) {
  auto* title = new QHBoxLayout;
  title->setSpacing(12);
  // A 40 × 40 rounded square, tinted with `iconTint`, that holds the icon centred.
  auto* mark = new QFrame;
  mark->setFixedSize(40, 40);
  // The member pointer is copied into the lambda, which reads `palette.*tint` again each time a
  // palette is applied.
  const PaletteColor tint = content.iconTint;
  followThemeWithStyleSheet(mark, [tint](const AppPalette& palette) {
    return QString("background: %1; border-radius: 10px; border: none;").arg(cssColor(palette.*tint));
  });
  auto* markLayout = new QHBoxLayout(mark);
  markLayout->setContentsMargins(0, 0, 0, 0);
  markLayout->addWidget(new IconGlyph(content.icon, 22, content.iconColor), 0, Qt::AlignCenter);
  title->addWidget(mark);
  auto* titleText = themedLabel(content.title, 18, QFont::Bold, &AppPalette::textPrimary);
  titleText->setWordWrap(true);
  title->addWidget(titleText, 1);
  this->content()->addLayout(title);

  auto* message = new SpacedLabel(content.message, 13, QFont::Normal, &AppPalette::textSecondary, kContentLineHeight);
  message->setObjectName("dialogMessage");
  this->content()->addWidget(message);
  // The layout index right after the message (the title row is 0, the message 1, so 2);
  // `addDetail` inserts there, which keeps details in the order added and above the buttons.
  detailsEnd_ = this->content()->count();

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = new QPushButton("Cancel");
  cancel_->setObjectName("dialogCancel");
  followTheme(cancel_, [cancel = cancel_](const AppPalette& palette) {
    styleOutlinedButton(cancel, palette.textPrimary, palette.border);
  });
  connect(cancel_, &QPushButton::clicked, this, &ModalOverlay::reject);
  actions->addWidget(cancel_);
  confirm_ = new QPushButton(content.confirmText);
  confirm_->setObjectName("dialogConfirm");
  // The confirming button gets an icon only when one is given, drawn white at 16 pixels.
  if (content.confirmIcon) confirm_->setIcon(glyphIcon(*content.confirmIcon, Qt::white, 16));
  const PaletteColor confirmColor = content.confirmColor;
  followTheme(confirm_, [confirm = confirm_, confirmColor](const AppPalette& palette) {
    styleFilledButton(confirm, palette.*confirmColor);
  });
  connect(confirm_, &QPushButton::clicked, this, &ModalOverlay::accept);
  actions->addWidget(confirm_);
  for (QPushButton* button : {cancel_, confirm_}) {
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(true);  // Enter presses the button that has the focus
    // TabFocus only: a click presses the button without moving the focus to it.
    button->setFocusPolicy(Qt::TabFocus);
  }
  this->content()->addLayout(actions);
}

// Starting on Cancel means an Enter pressed straight away rejects.
void ConfirmDialog::open() { ModalOverlay::open(cancel_); }

// Post-increment: each new detail goes just below the previous one.
void ConfirmDialog::addDetail(QWidget* widget) { content()->insertWidget(detailsEnd_++, widget); }

}  // namespace volmera
