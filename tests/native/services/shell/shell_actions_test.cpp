// What the shell actions hand to the desktop: the argument vectors and D-Bus items for a file,
// a folder and a path that names nothing, and the folder picker's answer for a choice.
#include "native/services/shell/shell_actions.h"

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>

#include "native/platform/channel_path.h"
#include "native/services/jobs/job_registry.h"
#include "native/services/shell/folder_picker.h"
#include "tests/native/platform/fixture_folder.h"
#include "tests/support/patience.h"

namespace volmera_host {
namespace {

using Argv = std::vector<std::string>;
using engine::EncodableValue;

struct RecordingDesktop {
  std::vector<Argv> runs;
  std::vector<std::vector<std::string>> shown;
  std::optional<int> exitStatus = 0;
  bool fileManagerAnswers = true;

  DesktopAccess Access() {
    return {.run =
                [this](const Argv& argv, std::chrono::milliseconds) {
                  runs.push_back(argv);
                  return exitStatus;
                },
            .showItems =
                [this](const std::vector<std::string>& uris) {
                  shown.push_back(uris);
                  return fileManagerAnswers;
                }};
  }
};

WideString ChannelPathOf(const std::string& nativePath) {
  return Utf8ToWide(platform::ToChannelPath(nativePath).value());
}

class ShellActionsTest : public ::testing::Test {
 protected:
  volmera_test::FixtureFolder fixture_;
  RecordingDesktop desktop_;
};

TEST_F(ShellActionsTest, ShowsAFileSelectedOrFallsBackToItsFolder) {
  const std::string file = fixture_.File("my docs/50% #1 caf\xC3\xA9.txt");
  OpenInExplorer(ChannelPathOf(file), desktop_.Access());
  const std::string folderUri = "file://" + fixture_.path() + "/my%20docs/";
  EXPECT_EQ(desktop_.shown, (std::vector<std::vector<std::string>>{{folderUri + "50%25%20%231%20caf%C3%A9.txt"}}));
  EXPECT_TRUE(desktop_.runs.empty());

  desktop_.fileManagerAnswers = false;
  OpenInExplorer(ChannelPathOf(file), desktop_.Access());
  EXPECT_EQ(desktop_.runs, (std::vector<Argv>{{kOpener, fixture_ / "my docs"}}));
}

TEST_F(ShellActionsTest, OpensAFolderAndIgnoresPathsThatNameNothing) {
  const std::string folder = fixture_.Folder("photos");
  // Separators as the channel may bring them, normalised by the handler.
  OpenInExplorer(NormalizeWindowsPath(ChannelPathOf(folder) + u"\\"), desktop_.Access());
  EXPECT_EQ(desktop_.runs, (std::vector<Argv>{{kOpener, folder}}));

  desktop_.runs.clear();
  for (const std::u16string& nothing : {ChannelPathOf(folder) + u"\\missing.txt", std::u16string(u"Q:\\x"),
                                        ChannelPathOf(folder) + u"\\..\\photos", std::u16string(u"\\\\server\\share")}) {
    OpenInExplorer(nothing, desktop_.Access());
    EXPECT_FALSE(OpenFile(nothing, desktop_.Access()));
  }
  EXPECT_TRUE(desktop_.runs.empty());
  EXPECT_TRUE(desktop_.shown.empty());
}

// What the desktop did comes back: a file shown by the file manager, or a folder the opener
// took, answers true; an opener that failed or is missing (no file manager on the machine)
// answers false. A path that names nothing has nothing to show and answers true.
TEST_F(ShellActionsTest, OpeningInTheFileManagerAnswersWhetherAnythingShowedIt) {
  const std::string file = fixture_.File("notes.txt");
  const std::string folder = fixture_.Folder("photos");
  struct Case {
    const char* name;
    bool fileManagerAnswers;
    std::optional<int> exitStatus;
    bool fileShown;
    bool folderShown;
  };
  const Case cases[] = {
      {"file manager and opener", true, 0, true, true},
      {"opener only", false, 0, true, true},
      {"opener fails", false, 3, false, false},
      {"no opener", false, std::nullopt, false, false},
      {"file manager, opener fails", true, 4, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop_.fileManagerAnswers = c.fileManagerAnswers;
    desktop_.exitStatus = c.exitStatus;
    EXPECT_EQ(OpenInExplorer(ChannelPathOf(file), desktop_.Access()), c.fileShown);
    EXPECT_EQ(OpenInExplorer(ChannelPathOf(folder), desktop_.Access()), c.folderShown);
    EXPECT_TRUE(OpenInExplorer(ChannelPathOf(folder) + u"\\missing.txt", desktop_.Access()));
  }
}

TEST_F(ShellActionsTest, OpenFileSucceedsOnlyWhenTheOpenerDoes) {
  const std::string file = fixture_.File("report.pdf");
  struct Case {
    std::optional<int> exitStatus;
    bool opened;
  };
  for (const Case& c : {Case{0, true}, Case{3, false}, Case{4, false}, Case{std::nullopt, false}}) {
    desktop_.exitStatus = c.exitStatus;
    EXPECT_EQ(OpenFile(ChannelPathOf(file), desktop_.Access()), c.opened);
  }
  EXPECT_EQ(desktop_.runs.size(), 4u);
  EXPECT_EQ(desktop_.runs.front(), (Argv{kOpener, file}));
}

TEST(FolderPickerTest, AnswersTheChosenFolderAsAChannelPathOrNull) {
  EXPECT_EQ(ChosenFolderValue(std::nullopt), EncodableValue());
  EXPECT_EQ(ChosenFolderValue("/"), EncodableValue("C:\\"));
  const std::string scratch = VOLMERA_TEST_SCRATCH;
  EXPECT_EQ(ChosenFolderValue(scratch), EncodableValue(platform::ToChannelPath(scratch).value()));
  // A name the channel cannot carry would come back as another folder.
  EXPECT_EQ(ChosenFolderValue(scratch + "/a\\b"), EncodableValue());
  EXPECT_EQ(ChosenFolderValue(scratch + "/\xFF"), EncodableValue());
}

// A lane onto this thread's event loop, as the plugin's.
MainThreadLane EventLoopLane() {
  return MainThreadLane([](std::function<void()> task) {
    QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
  });
}

// Runs PickFolder as a job of `jobs`; its answer comes once the job's dialog closes.
std::shared_future<EncodableValue> StartPicking(JobRegistry& jobs) {
  auto picked = std::make_shared<std::promise<EncodableValue>>();
  std::shared_future<EncodableValue> answer = picked->get_future().share();
  jobs.Start("pickFolder", [picked](const JobContext&) { picked->set_value(PickFolder()); });
  return answer;
}

bool IsAnswered(const std::shared_future<EncodableValue>& answer) {
  return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
}

// Runs this thread's event loop until `done`, for volmera_test::kPatience at most; whether it came.
bool RunEventsUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < volmera_test::kPatienceMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

std::vector<QFileDialog*> OpenPickers() {
  std::vector<QFileDialog*> dialogs;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    if (dialog != nullptr && dialog->isVisible()) dialogs.push_back(dialog);
  }
  return dialogs;
}

// Picks once and answers the dialog with `answer` once it shows.
EncodableValue PickWith(const std::function<void(QFileDialog&)>& answer) {
  JobRegistry jobs(EventLoopLane());
  const std::shared_future<EncodableValue> picked = StartPicking(jobs);
  if (!RunEventsUntil([] { return OpenPickers().size() == 1; })) {
    ADD_FAILURE() << "no dialog was shown";
    return EncodableValue("no answer");
  }
  QFileDialog& dialog = *OpenPickers().front();
  EXPECT_EQ(dialog.windowTitle(), kPickFolderTitle);
  EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
  answer(dialog);
  if (!RunEventsUntil([&] { return IsAnswered(picked); })) return EncodableValue("no answer");
  return picked.get();
}

TEST(FolderPickerTest, DialogOnTheMainThreadAnswersTheWaitingJob) {
  volmera_test::FixtureFolder fixture;
  const std::string chosen = fixture.Folder("projects");
  EXPECT_EQ(PickWith([&](QFileDialog& dialog) {
              dialog.setDirectory(QString::fromStdString(chosen));
              static_cast<QDialog&>(dialog).accept();  // runs the file dialog's own accept
            }),
            EncodableValue(platform::ToChannelPath(chosen).value()));
  EXPECT_EQ(PickWith([](QFileDialog& dialog) { dialog.reject(); }), EncodableValue());
}

// Two pickers open at once are two dialogs of their own: the first one closed is answered at
// once, while the other stays open and answers its own call when it closes.
TEST(FolderPickerTest, TwoPickersAtOnceEachAnswerWhenTheirOwnDialogCloses) {
  volmera_test::FixtureFolder fixture;
  const std::string chosen = fixture.Folder("photos");
  JobRegistry jobs(EventLoopLane());
  const std::shared_future<EncodableValue> first = StartPicking(jobs);
  ASSERT_TRUE(RunEventsUntil([] { return OpenPickers().size() == 1; }));
  QFileDialog* firstDialog = OpenPickers().front();
  const std::shared_future<EncodableValue> second = StartPicking(jobs);
  ASSERT_TRUE(RunEventsUntil([] { return OpenPickers().size() == 2; }));
  QFileDialog* secondDialog = OpenPickers()[OpenPickers()[0] == firstDialog ? 1 : 0];

  firstDialog->reject();
  ASSERT_TRUE(RunEventsUntil([&] { return IsAnswered(first); }));
  EXPECT_EQ(first.get(), EncodableValue());
  EXPECT_FALSE(IsAnswered(second));
  EXPECT_TRUE(secondDialog->isVisible());

  secondDialog->setDirectory(QString::fromStdString(chosen));
  static_cast<QDialog*>(secondDialog)->accept();
  ASSERT_TRUE(RunEventsUntil([&] { return IsAnswered(second); }));
  EXPECT_EQ(second.get(), EncodableValue(platform::ToChannelPath(chosen).value()));
}

TEST(FolderPickerTest, OutsideAJobThereIsNoMainThreadToAsk) { EXPECT_EQ(PickFolder(), EncodableValue()); }

TEST(AuthenticodeTest, NothingIsEverVerified) {
  EXPECT_EQ(VerifyAuthenticode(u"C:\\Windows\\explorer.exe"), EncodableValue(false));
}

}  // namespace
}  // namespace volmera_host
