// The uninstaller screen over its real controller, with the host's method channel faked: the
// rows it shows, the search, the reload, and the two buttons of a row.
#include "app/features/file_tools/show_in_file_manager.h"
#include "app/features/uninstaller/uninstaller_screen.h"
#include "app/widgets/snack_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "app/core/state/provider_scope.h"
#include "app/core/state/scheduler.h"
#include "app/features/uninstaller/app_card_list.h"
#include "app/services/activity_service.h"
#include "app/widgets/modal_overlay.h"
#include "tests/app/storage/scan_fakes.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using Button = AppCardListView::Button;

struct Program {
  std::string name;
  std::string publisher = "";
  std::string version = "";
  std::string location = "";
  std::string date = "";
  int64_t size = 0;
};

// Builds the map one program takes in the host's getInstalledApps reply. The uninstall command is
// "apt-get remove " plus the name, so the launch test expects "apt-get remove Editor", and the
// scroll test selects a row by that same command as its key.
EncodableValue programMap(const Program& p) {
  return EncodableMap{{"displayName", p.name},         {"displayVersion", p.version},
                      {"publisher", p.publisher},      {"installLocation", p.location},
                      {"uninstallString", "apt-get remove " + p.name}, {"installDate", p.date},
                      {"displayIcon", ""},             {"estimatedSizeBytes", p.size}};
}

// Sends a program through InstalledApp::fromMap, so these rows come from the same parsing that a
// real reply goes through.
InstalledApp app(const Program& p) { return InstalledApp::fromMap(*programMap(p).As<EncodableMap>()); }

// Reads the titles from the row model in the order it holds them now, so the result shows both the
// sort and any search filter.
QStringList titles(const AppCardListView& list) {
  QStringList shown;
  for (const ListRow& row : list.rowModel().rows()) shown << row.title;
  return shown;
}

std::string commandOf(const EncodableValue& arguments) {
  return *arguments.As<EncodableMap>()->Find("command")->As<std::string>();
}

// Size 2097152 is 2 × 1024 × 1024 and shows as "2.0 MB", while size 1 shows as "1 B". Sizes 0 and
// -5 leave the trailing text empty. The subtitle joins publisher and install date with a bullet,
// and the version becomes a "v" badge.
TEST(UninstallerRowsTest, ShowTheProgramsDetailsAndOnlyTheSizesThatAreKnown) {
  const struct {
    Program program;
    QString subtitle;
    QString badge;
    QString trailing;
  } cases[] = {
      {{.name = "Editor", .publisher = "Acme", .version = "1.2-3", .date = "20240305", .size = 2097152},
       "Acme  \u2022  Installed: 20240305", "v1.2-3", "2.0 MB"},
      {{.name = "Bare"}, "", "", ""},
      {{.name = "Dated", .date = "20230101", .size = -5}, "Installed: 20230101", "", ""},
      {{.name = "Published", .publisher = "Acme", .size = 1}, "Acme", "", "1 B"},
  };
  std::vector<InstalledApp> apps;
  for (const auto& c : cases) apps.push_back(app(c.program));
  const std::vector<ListRow> rows = uninstallerRows(apps);
  ASSERT_EQ(rows.size(), std::size(cases));
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(rows[i].title, QString::fromStdString(c.program.name));
    EXPECT_EQ(rows[i].subtitle, c.subtitle) << c.program.name;
    EXPECT_EQ(rows[i].badge ? rows[i].badge->text : QString(), c.badge) << c.program.name;
    EXPECT_EQ(rows[i].trailing, c.trailing) << c.program.name;
  }
  // Sizes below 1 add nothing to the estimate.
  EXPECT_EQ(uninstallerSummary(apps), "4 programs installed (2.0 MB estimated)");
  // With no programs the summary still names a count and a size, rather than turning empty.
  EXPECT_EQ(uninstallerSummary({}), "0 programs installed (0 B estimated)");

  // The same entry twice (two installations listed alike) still gives two rows of their own.
  const std::vector<ListRow> twice = uninstallerRows({app({.name = "Twin"}), app({.name = "Twin"})});
  // Both entries have the same name and therefore the same uninstall command, yet their keys
  // differ, so the key cannot be that command alone.
  EXPECT_NE(twice[0].key, twice[1].key);
}

// Members are built in the order they are declared, so services_ and scheduler_ already exist when
// host_ is built from them in the initializer list.
class UninstallerScreenTest : public ::testing::Test {
 protected:
  UninstallerScreenTest()
      : services_(std::filesystem::path(VOLMERA_TEST_SCRATCH) / "uninstaller.json"), host_(services_, scheduler_) {
    programs_ = {{.name = "zip tool", .publisher = "Micro Works", .location = "C:\\opt\\zip tool "},
                 {.name = "Editor", .publisher = "Acme", .version = "2.1", .size = 5000},
                 {.name = "atlas", .publisher = "Microsoft Corp"},
                 {.name = "Mail", .publisher = "Acme Micro", .location = "C:\\opt\\mail"}};
    (*services_.handlers)["getInstalledApps"] = [this](const EncodableValue&) {
      EncodableList list;
      for (const Program& p : programs_) list.push_back(programMap(p));
      return testing::successReply(list);
    };
    (*services_.handlers)["launchUninstaller"] = [](const EncodableValue&) { return testing::successReply(true); };
  }

  // Replacing screen_ destroys the previous screen, but scope_ lives on, so a second screen runs
  // on the same controller and its state.
  void openScreen() {
    screen_ = std::make_unique<UninstallerScreen>(scope_);
    screen_->resize(1100, 760);
    screen_->show();
    QApplication::processEvents();
  }
  // Ten rounds of runPending let tasks that post follow-up tasks finish too. The DeferredDelete
  // flush removes dialogs closed with deleteLater, so openDialog no longer finds them.
  void settle() {
    for (int i = 0; i < 10; ++i) scheduler_.runPending();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // closed dialogs go
  }
  AppCardListView& list() { return *screen_->list(); }
  // Scrolls the row into view first, so its button rectangle lies in the viewport where the click
  // lands. The assertion stops the test when that row has no such button.
  void click(int row, Button button) {
    list().scrollTo(list().rowModel().index(row));
    const std::optional<QRect> rect = list().buttonRect(row, button);
    ASSERT_TRUE(rect.has_value());
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, rect->center());
  }
  // Returns the first ConfirmDialog anywhere under the screen's window, or nullptr when none is
  // open.
  ConfirmDialog* openDialog() const { return screen_->window()->findChild<ConfirmDialog*>(); }
  // Empty labels are skipped, so only visible wording is compared.
  static QStringList labelsOf(const QWidget* widget) {
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
      if (!label->text().isEmpty()) texts << label->text();
    }
    return texts;
  }

  testing::ScanServices services_;
  ManualScheduler scheduler_;
  testing::ScreenTestHost host_;
  std::vector<Program> programs_;
  ProviderScope scope_;
  std::unique_ptr<UninstallerScreen> screen_;
};

// The reload button stays disabled until the first read has answered.
TEST_F(UninstallerScreenTest, ReadsTheListOnceAndFiltersItByNameOrPublisher) {
  openScreen();
  EXPECT_EQ(screen_->bodyName(), "loading");
  EXPECT_FALSE(screen_->reloadButton()->isEnabled());
  settle();
  EXPECT_EQ(screen_->bodyName(), "list");
  EXPECT_TRUE(screen_->reloadButton()->isEnabled());
  // The order ignores case: "atlas" comes before "Editor", and "zip tool" comes last.
  EXPECT_EQ(titles(list()), (QStringList{"atlas", "Editor", "Mail", "zip tool"}));
  // 5000 bytes is about 4.88 KB, shown as 4.9 KB.
  EXPECT_EQ(screen_->summary(), "4 programs installed (4.9 KB estimated)");

  const struct {
    const char* typed;
    QStringList shown;
    const char* body;
  } cases[] = {
      {"acme", {"Editor", "Mail"}, "list"},
      {" Micro", {"Mail"}, "list"},  // the blank counts
      {"   ", {"atlas", "Editor", "Mail", "zip tool"}, "list"},
      {"nothing like it", {}, "empty"},
  };
  // Matching ignores case and looks at both name and publisher. " Micro" matches only "Acme
  // Micro", because neither "Micro Works" nor "Microsoft Corp" has a blank before "Micro". A query
  // of blanks alone filters nothing.
  for (const auto& c : cases) {
    screen_->searchField()->clear();
    QTest::keyClicks(screen_->searchField(), c.typed);
    EXPECT_EQ(titles(list()), c.shown) << c.typed;
    EXPECT_EQ(screen_->bodyName(), c.body) << c.typed;
  }
  // The summary follows the filtered rows, so after the last query it counts none.
  EXPECT_EQ(screen_->summary(), "0 programs installed (0 B estimated)");

  // Another screen on the same controller: the list is not read again, and its field shows the
  // query the list is still filtered by.
  screen_->searchField()->setText("acme");
  // The second screen replaces the first on the same scope, so it must reuse the loaded list and
  // keep the query.
  openScreen();
  settle();
  EXPECT_EQ(services_.callsOf("getInstalledApps"), 1);
  EXPECT_EQ(screen_->searchField()->text(), "acme");
  EXPECT_EQ(titles(list()), (QStringList{"Editor", "Mail"}));
}

// An error reply shows the empty state instead of an error screen, and reloading stays possible.
TEST_F(UninstallerScreenTest, AFailedReadShowsNoApplicationsAndCanBeRetried) {
  (*services_.handlers)["getInstalledApps"] = [](const EncodableValue&) {
    return testing::errorReply("APPS_ERROR", "x");
  };
  openScreen();
  settle();
  EXPECT_EQ(screen_->bodyName(), "empty");
  EXPECT_TRUE(labelsOf(screen_.get()).contains("No applications found"));
  ASSERT_TRUE(screen_->reloadButton()->isEnabled());

  (*services_.handlers)["getInstalledApps"] = [](const EncodableValue&) {
    return testing::successReply(EncodableList{programMap({.name = "Editor"})});
  };
  screen_->reloadButton()->click();
  // Clicking reload switches to loading at once, before the scheduler has run the read.
  EXPECT_EQ(screen_->bodyName(), "loading");
  settle();
  EXPECT_EQ(titles(list()), (QStringList{"Editor"}));
}

// After sorting, row 1 is Editor and row 3 is zip tool. Only rows with an install location get a
// folder button.
TEST_F(UninstallerScreenTest, TheFolderButtonOpensTheFolderAsSentAndUninstallAsksFirst) {
  openScreen();
  settle();
  // atlas, Editor, Mail, zip tool: only Mail and zip tool have a folder.
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(list().buttonRect(row, Button::openFolder).has_value(), !screen_->appOfRow(row).installLocation.isEmpty())
        << row;
  }
  click(3, Button::openFolder);
  settle();
  ASSERT_EQ(services_.callsOf("openInExplorer"), 1);
  const EncodableValue& opened = services_.calls->back().arguments;
  // The path is sent exactly as read, trailing blank included.
  EXPECT_EQ(*opened.As<EncodableMap>()->Find("path")->As<std::string>(), "C:\\opt\\zip tool ");  // not trimmed
  // Shown, it says nothing; with no file manager on the machine it says so.
  const auto snackTexts = [this] {
    QStringList texts;
    for (SnackBar* bar : screen_->window()->findChildren<SnackBar*>()) texts << bar->text();
    return texts;
  };
  EXPECT_EQ(snackTexts(), QStringList());
  (*services_.handlers)["openInExplorer"] = [](const EncodableValue&) { return testing::successReply(false); };
  click(3, Button::openFolder);
  settle();
  EXPECT_EQ(snackTexts(), QStringList{noFileManagerText()});

  ActivityService::instance().initialize();  // the history of earlier runs, loaded before counting
  settle();
  const size_t recordsBefore = ActivityService::instance().records().size();
  click(1, Button::uninstall);
  ConfirmDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  const QStringList texts = labelsOf(dialog);
  EXPECT_TRUE(texts.contains("Uninstall Editor?")) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains("Volmera will launch the official uninstaller for \"Editor\".\n\nFollow the on-screen "
                             "prompts from the publisher to complete the uninstallation."))
      << texts.join('|').toStdString();
  EXPECT_EQ(dialog->confirmButton()->text(), "Launch Uninstaller");
  // Cancelling closes the dialog without calling launchUninstaller.
  dialog->cancelButton()->click();
  settle();
  EXPECT_EQ(openDialog(), nullptr);
  EXPECT_EQ(services_.callsOf("launchUninstaller"), 0);

  click(1, Button::uninstall);
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->confirmButton()->click();
  settle();
  ASSERT_EQ(services_.callsOf("launchUninstaller"), 1);
  // The launch sends the program's uninstall command unchanged, and a record titled "Uninstalled
  // Editor" becomes the newest activity entry.
  EXPECT_EQ(commandOf(services_.calls->back().arguments), "apt-get remove Editor");
  ASSERT_EQ(ActivityService::instance().records().size(), recordsBefore + 1);
  EXPECT_EQ(ActivityService::instance().records().front().title, "Uninstalled Editor");
  // Not reloaded after a launch.
  EXPECT_EQ(services_.callsOf("getInstalledApps"), 1);
}

// Names are padded to four digits, so the sorted row order matches the numbers. Odd numbers have
// the publisher "Odd Works", and each program is 1024 bytes.
TEST_F(UninstallerScreenTest, ThousandsOfRowsKeepTheirScrollAndSelectionOverAReloadAndAFilter) {
  programs_.clear();
  for (int i = 0; i < 2500; ++i) {
    programs_.push_back({.name = QString("App %1").arg(i, 4, 10, QChar('0')).toStdString(),
                         .publisher = i % 2 ? "Odd Works" : "Even Works", .size = 1024});
  }
  openScreen();
  settle();
  ASSERT_EQ(list().rowModel().rowCount(), 2500);
  // The current row is chosen by its key, which here is that program's uninstall command.
  list().setCurrentKey("apt-get remove App 1201");
  list().scrollTo(list().currentIndex(), QAbstractItemView::PositionAtTop);
  const int scroll = list().verticalScrollBar()->value();
  ASSERT_GT(scroll, 0);

  programs_.push_back({.name = "App 9999"});  // a reload with one more: the model is reset
  screen_->reloadButton()->click();
  settle();
  // The reload adds App 9999, which has no publisher. The selected key and the scroll offset must
  // survive that reset of the model.
  ASSERT_EQ(list().rowModel().rowCount(), 2501);
  EXPECT_EQ(list().currentKey(), "apt-get remove App 1201");
  EXPECT_EQ(list().verticalScrollBar()->value(), scroll);

  QTest::keyClicks(screen_->searchField(), "odd");
  // 1250 odd-numbered programs match "odd", and App 9999 does not. App 1201 is odd, so it stays
  // current.
  EXPECT_EQ(list().rowModel().rowCount(), 1250);
  EXPECT_EQ(list().currentKey(), "apt-get remove App 1201");
}

// Two entries share a name and command and differ only in publisher, so each row must be followed
// by its own key.
TEST_F(UninstallerScreenTest, AProgramListedTwiceKeepsItsOwnRowWhenTheSearchHidesTheOther) {
  programs_ = {{.name = "Twin", .publisher = "First"}, {.name = "Twin", .publisher = "Second"}};
  openScreen();
  settle();
  ASSERT_EQ(list().rowModel().rowCount(), 2);
  // This key belongs to the second entry. After the search hides the first, the key must still
  // point at the "Second" program.
  const QString second = list().rowModel().rowAt(1).key;
  list().setCurrentKey(second);

  QTest::keyClicks(screen_->searchField(), "second");
  ASSERT_EQ(list().rowModel().rowCount(), 1);
  EXPECT_EQ(list().rowModel().rowAt(0).key, second);
  EXPECT_EQ(list().currentKey(), second);
  EXPECT_EQ(screen_->appOfRow(0).publisher, "Second");
}

}  // namespace
}  // namespace volmera
