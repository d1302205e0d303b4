#include "app/widgets/modal_overlay.h"

#include <QApplication>
#include <QImage>
#include <QFrame>
#include <cmath>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/widgets/themed_label.h"
#include "tests/support/patience.h"

namespace volmera {
namespace {

// A window with a field and a button behind the dialog.
class ModalOverlayTest : public ::testing::Test {
 protected:
  ModalOverlayTest() {
    auto* column = new QVBoxLayout(&window);
    field = new QLineEdit;
    behind = new QPushButton("Behind");
    column->addWidget(field);
    column->addWidget(behind);
    QObject::connect(behind, &QPushButton::clicked, [this] { ++behindClicks; });
    window.resize(800, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, volmera_test::kPatienceMs));
    field->setFocus();
  }

  ConfirmDialog* openDialog() {
    auto* dialog = new ConfirmDialog(field, {.icon = AppIcons::deleteForever, .title = "Remove?",
                                             .message = "Sure?", .confirmText = "Remove"});
    QObject::connect(dialog, &ModalOverlay::accepted, [this] { outcomes.push_back("accepted"); });
    QObject::connect(dialog, &ModalOverlay::rejected, [this] { outcomes.push_back("rejected"); });
    dialog->open();
    return dialog;
  }

  QWidget window;
  QLineEdit* field;
  QPushButton* behind;
  int behindClicks = 0;
  std::vector<std::string> outcomes;
};

TEST_F(ModalOverlayTest, CoversTheWindowWithTheCardInItsMiddle) {
  const QColor undimmed = window.grab().toImage().pixelColor(5, 5);
  ConfirmDialog* dialog = openDialog();
  EXPECT_EQ(dialog->parentWidget(), &window) << "inside the window, not a window of its own";
  EXPECT_FALSE(dialog->isWindow());
  EXPECT_EQ(dialog->geometry(), window.rect());
  EXPECT_EQ(dialog->card()->geometry().center(), window.rect().center());
  const QColor dimmed = window.grab().toImage().pixelColor(5, 5);
  EXPECT_NEAR(dimmed.lightness(), undimmed.lightness() * (1 - 138 / 255.0), 2) << "the scrim dims the window";
  window.resize(400, 300);  // follows the window, and the card fits in it
  QApplication::processEvents();
  EXPECT_EQ(dialog->geometry(), window.rect());
  EXPECT_LE(dialog->card()->width(), 400 - 2 * ModalOverlay::kWindowMargin);
}

// The message's lines stand 1.4 times its 13 pixels apart, also where it wraps by itself, and
// its text stays as given (no markup read into it).
TEST_F(ModalOverlayTest, TheMessageLinesStandOnePointFourTimesTheirSizeApart) {
  const QString longLine = QString("word ").repeated(60).trimmed();
  auto* dialog = new ConfirmDialog(field, {.icon = AppIcons::deleteForever, .title = "Remove?",
                                           .message = "<b>one</b>\ntwo\nthree\n" + longLine, .confirmText = "Remove"});
  dialog->open();
  QApplication::processEvents();
  auto* message = dialog->findChild<SpacedLabel*>("dialogMessage");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), "<b>one</b>\ntwo\nthree\n" + longLine);
  const double pitch = 13 * 1.4;
  EXPECT_DOUBLE_EQ(message->linePitch(), pitch);
  // Three short lines and the long one wrapped onto at least two more.
  const int lines = static_cast<int>(std::lround(message->height() / pitch));
  EXPECT_GE(lines, 5);
  EXPECT_NEAR(message->height(), lines * pitch, 1.0);
  // The text is drawn from the top line down to the last: ink in the first and the last line.
  const QImage shot = message->grab().toImage();
  const auto inkIn = [&](int line) {
    const QColor background = shot.pixelColor(shot.width() - 1, 0);
    for (int y = static_cast<int>(line * pitch); y < static_cast<int>((line + 1) * pitch) && y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        if (shot.pixelColor(x, y) != background) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(inkIn(0));
  EXPECT_TRUE(inkIn(lines - 1));
  dialog->reject();
}

// A dialog that shows more once it is open (an outcome after its progress) keeps its content
// whole: the card grows with it, still in the middle, and shrinks back when the content goes.
TEST_F(ModalOverlayTest, TheCardFollowsContentThatChangesWhileOpen) {
  ConfirmDialog* dialog = openDialog();
  const int before = dialog->card()->height();
  auto* outcome = new QFrame;
  outcome->setMinimumHeight(200);
  dialog->addDetail(outcome);
  // A widget added to a shown dialog is shown, and laid out, by events of its own.
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->card()->height() >= before + 200; }, volmera_test::kPatienceMs))
      << dialog->card()->height() << " for " << before << " and 200 more";
  EXPECT_GE(outcome->height(), 200) << "the new content is squeezed";
  EXPECT_EQ(dialog->card()->geometry().center(), window.rect().center());
  outcome->hide();
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->card()->height() == before; }, volmera_test::kPatienceMs))
      << dialog->card()->height() << " for " << before;
}

TEST_F(ModalOverlayTest, TheSecondClickOfADoubleClickPressesNothing) {
  ConfirmDialog* dialog = openDialog();
  const QPoint onConfirm = dialog->confirmButton()->mapTo(&window, dialog->confirmButton()->rect().center());
  QWidget* hit = window.childAt(onConfirm);
  EXPECT_NE(hit, dialog->confirmButton()) << "a click at once reaches the scrim only";
  EXPECT_TRUE(hit == dialog || dialog->isAncestorOf(hit));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->takesClicks(); }, volmera_test::kPatienceMs));
  EXPECT_EQ(window.childAt(onConfirm), dialog->confirmButton());
}

TEST_F(ModalOverlayTest, NothingBehindTakesClicksOrTheFocus) {
  ConfirmDialog* dialog = openDialog();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->takesClicks(); }, volmera_test::kPatienceMs));
  // What a click at the button behind would reach.
  QWidget* hit = window.childAt(behind->geometry().center());
  EXPECT_TRUE(hit == dialog || dialog->isAncestorOf(hit));
  QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&window, behind->geometry().center()));
  EXPECT_EQ(behindClicks, 0);
  EXPECT_EQ(QApplication::focusWidget(), dialog->cancelButton()) << "Enter alone must not confirm";
  // Tab and Shift+Tab cycle between the dialog's two buttons only.
  std::vector<QWidget*> visited;
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(visited, (std::vector<QWidget*>{dialog->confirmButton(), dialog->cancelButton(), dialog->confirmButton()}));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), dialog->cancelButton());
}

TEST_F(ModalOverlayTest, KeysCloseItAndTheFocusGoesBack) {
  struct Case {
    const char* name;
    std::vector<Qt::Key> keys;
    const char* outcome;
  };
  const Case cases[] = {
      {"Escape rejects", {Qt::Key_Escape}, "rejected"},
      {"Enter presses Cancel, which has the focus", {Qt::Key_Return}, "rejected"},
      {"Tab to the confirming button, then Enter", {Qt::Key_Tab, Qt::Key_Return}, "accepted"},
      {"Space presses the focused button", {Qt::Key_Tab, Qt::Key_Space}, "accepted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outcomes.clear();
    QPointer<ConfirmDialog> dialog = openDialog();
    for (Qt::Key key : c.keys) QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_EQ(outcomes, (std::vector<std::string>{c.outcome}));
    EXPECT_FALSE(dialog && dialog->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull()) << "deleted once closed";
  }
}

}  // namespace
}  // namespace volmera
