// What the long lists cost the UI thread: the real screens and controllers, the host's answers
// given at once through the app's scheduler, every step timed from the user's action to the
// screen painted again.
// - duplicates: 1,250 sets of two copies (3,750 rows) shown, one copy marked, and a removal of
//   every marked copy in which only ten sets lose a copy, so the list is rebuilt;
// - search: 2,500 hits shown, then a kind filter and back to all kinds.
// Each step is run in a number of rounds, each on a new screen; the figures are the median
// and the longest, and a line gives the longest step of all. Then the same at ten times the rows
// (12,500 sets, 37,500 rows; 25,000 hits), with the machine's load.
//
//   bench_lists [rounds]    (5 by default)

#include <QApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/state/provider_scope.h"
#include "app/core/state/scheduler.h"
#include "app/core/theme/app_theme.h"
#include "app/features/duplicates/duplicates_screen.h"
#include "app/features/search/search_screen.h"
#include "app/services/native_bridge_service.h"
#include "app/widgets/chips.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/row_list.h"
#include "bench/common/bench_support.h"
#include "engine/app_client.h"

namespace {

using namespace volmera;
using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using Clock = std::chrono::steady_clock;

constexpr int kSets = 1250;
constexpr int kSetsThatLoseACopy = 10;
constexpr int kHits = 2500;

// The host's side: each method answers what its handler gives, through the scheduler, as the
// engine delivers replies on a later turn of the loop.
class AnsweringChannel final : public engine::MethodChannelClient {
 public:
  using Handler = std::function<EncodableValue(const EncodableValue& arguments)>;
  explicit AnsweringChannel(std::shared_ptr<std::map<std::string, Handler>> handlers) : handlers_(std::move(handlers)) {}

  void InvokeMethod(const std::string& method, const EncodableValue& arguments,
                    std::function<void(engine::MethodReply)> onReply) override {
    EncodableValue value;
    if (auto handler = handlers_->find(method); handler != handlers_->end()) value = handler->second(arguments);
    scheduler().post([onReply = std::move(onReply), value = std::move(value)] {
      onReply({engine::MethodReply::Kind::kSuccess, value, "", "", {}});
    });
  }

 private:
  std::shared_ptr<std::map<std::string, AnsweringChannel::Handler>> handlers_;
};

EncodableList DuplicateSets(int count) {
  EncodableList sets;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    sets.emplace_back(EncodableMap{{"hash", "h" + n},
                                   {"fileSize", int64_t{4096}},
                                   {"wastedBytes", int64_t{4096}},
                                   {"paths", EncodableList{"C:\\one\\f" + n + ".bin", "C:\\two\\f" + n + ".bin"}},
                                   {"dates", EncodableList{int64_t{1709647620}, int64_t{1709647620}}}});
  }
  return sets;
}

EncodableList SearchHits(int count) {
  EncodableList hits;
  for (int i = 0; i < count; ++i) {
    const std::string extension = i % 2 ? "txt" : "png";
    const std::string name = "file" + std::to_string(i) + "." + extension;
    hits.emplace_back(EncodableMap{{"path", "C:\\many\\" + name},
                                   {"name", name},
                                   {"extension", extension},
                                   {"sizeBytes", int64_t{i}},
                                   {"modifiedTime", int64_t{1700000000}},
                                   {"isDirectory", false}});
  }
  return hits;
}

// Runs what the step queued, on the app's scheduler and in the event loop, until nothing is
// left, then paints what the step marked for painting, as the window would on its next frame:
// only the regions the widgets asked to have painted again, not the whole window.
void Settle(ManualScheduler& tasks, QWidget& screen) {
  do {
    QApplication::processEvents();
  } while (tasks.runPending() > 0);
  QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QApplication::sendPostedEvents(&screen, QEvent::UpdateRequest);
}

// Shows a new screen as the app does, in the dark theme, and lets it settle.
void Show(ManualScheduler& tasks, QWidget& screen, QSize size) {
  applyTheme(&screen, AppTheme::dark());
  screen.resize(size);
  screen.show();
  Settle(tasks, screen);
}

// The milliseconds `step` took, settled and painted.
double Time(ManualScheduler& tasks, QWidget& screen, const std::function<void()>& step) {
  const auto began = Clock::now();
  step();
  Settle(tasks, screen);
  return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

size_t RowCount(const RowListView* list) { return list->rowModel().rows().size(); }

void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "the screen did not show what it should: %s\n", what);
    std::exit(1);
  }
}

struct Figures {
  std::vector<double> times;
  double median() const {
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[sorted.size() / 2];
  }
  double longest() const { return times.empty() ? 0 : *std::max_element(times.begin(), times.end()); }
};

// "3,750": thousands set apart, as the step names read.
std::string Grouped(int number) {
  std::string digits = std::to_string(number);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

// Runs every step `rounds` times at `scale` times the rows and prints the figures.
void RunSteps(int rounds, int scale, ManualScheduler& tasks,
                std::map<std::string, AnsweringChannel::Handler>& handlers) {
  const int setCount = kSets * scale;
  const int hitCount = kHits * scale;
  const EncodableList sets = DuplicateSets(setCount);
  const EncodableList hits = SearchHits(hitCount);
  handlers["startDuplicateScan"] = [&sets](const EncodableValue&) { return EncodableValue(sets); };
  handlers["searchFiles"] = [&hits](const EncodableValue&) { return EncodableValue(hits); };
  // Every copy moves, but for the second copies of all sets from the tenth on.
  std::set<std::string> refused;
  for (int i = kSetsThatLoseACopy; i < setCount; ++i) refused.insert("C:\\two\\f" + std::to_string(i) + ".bin");
  handlers["recyclePaths"] = [&refused](const EncodableValue& arguments) {
    EncodableList moved;
    const auto& paths = std::get<EncodableList>(*std::get<EncodableMap>(arguments).Find("paths"));
    for (const EncodableValue& path : paths) {
      if (!refused.contains(std::get<std::string>(path))) moved.push_back(path);
    }
    const auto count = static_cast<int64_t>(moved.size());
    return EncodableValue(EncodableMap{{"successCount", count},
                                       {"failedCount", static_cast<int64_t>(paths.size()) - count},
                                       {"freedBytes", 4096 * count},
                                       {"movedPaths", std::move(moved)}});
  };

  const std::string rowsShown = "duplicates: " + Grouped(3 * setCount) + " rows shown";
  const std::string hitsShown = "search: " + Grouped(hitCount) + " hits shown";
  std::vector<std::pair<std::string, Figures>> steps = {
      {rowsShown, {}}, {"duplicates: a copy marked", {}}, {"duplicates: removal, rebuilt", {}},
      {hitsShown, {}}, {"search: a kind filter", {}},     {"search: all kinds again", {}}};
  const std::string marked = std::to_string(setCount / 2);
  for (int round = 0; round < rounds; ++round) {
    {
      ProviderScope scope;
      DuplicatesScreen screen(scope);
      Show(tasks, screen, QSize(1100, 760));
      screen.folderField()->setText("C:\\data");
      steps[0].second.times.push_back(Time(tasks, screen, [&] { screen.findButton()->click(); }));
      Require(RowCount(screen.list()) == static_cast<size_t>(3 * setCount), "every set and copy");
      const QString hash = QString::fromStdString("h" + marked);
      const QString copy = QString::fromStdString("C:\\one\\f" + marked + ".bin");
      steps[1].second.times.push_back(Time(tasks, screen, [&] { screen.toggleCopy(hash, copy); }));
      screen.toggleCopy(hash, copy);
      Settle(tasks, screen);
      steps[2].second.times.push_back(Time(tasks, screen, [&] {
        ConfirmDialog* dialog = screen.confirmDelete();
        Require(dialog != nullptr, "a question before the removal");
        dialog->confirmButton()->click();
      }));
      Require(RowCount(screen.list()) == static_cast<size_t>(3 * setCount - 3 * kSetsThatLoseACopy),
              "the sets that kept both copies");
    }
    {
      ProviderScope scope;
      SearchScreen screen(scope);
      Show(tasks, screen, QSize(1280, 860));
      steps[3].second.times.push_back(Time(tasks, screen, [&] {
        screen.queryField()->setText("file");
        screen.triggerSearch();
      }));
      Require(RowCount(screen.hitList()) == static_cast<size_t>(hitCount), "every hit");
      steps[4].second.times.push_back(Time(tasks, screen, [&] { screen.categoryChip(SearchCategory::images)->click(); }));
      steps[5].second.times.push_back(Time(tasks, screen, [&] { screen.categoryChip(SearchCategory::all)->click(); }));
      Require(RowCount(screen.hitList()) == static_cast<size_t>(hitCount), "every hit again");
    }
  }

  std::printf("long lists on the UI thread, from the action to the painted screen, %d rounds%s\n", rounds,
              scale == 1 ? "" : (", at " + std::to_string(scale) + " times the rows").c_str());
  std::printf("%-34s %9s %9s\n", "step", "median", "longest");
  double longest = 0;
  std::string longestStep;
  for (const auto& [name, figures] : steps) {
    std::printf("%-34s %6.1f ms %6.1f ms\n", name.c_str(), figures.median(), figures.longest());
    if (figures.longest() > longest) {
      longest = figures.longest();
      longestStep = name;
    }
  }
  std::printf("lists%s: longest step %.1f ms (%s)\n", scale == 1 ? "" : (" x" + std::to_string(scale)).c_str(),
              longest, longestStep.c_str());
  std::printf("machine load (1 minute) %.2f on %ld cores\n", volmera_bench::LoadAverage(), sysconf(_SC_NPROCESSORS_ONLN));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
  QApplication app(argc, argv);
  QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
  ManualScheduler tasks;
  setScheduler(&tasks);

  auto handlers = std::make_shared<std::map<std::string, AnsweringChannel::Handler>>();
  (*handlers)["getDrives"] = [](const EncodableValue&) {
    return EncodableValue(EncodableList{EncodableMap{{"driveLetter", "C"},
                                                     {"totalBytes", int64_t{1} << 40},
                                                     {"freeBytes", int64_t{1} << 39},
                                                     {"driveType", int64_t{3}}}});
  };
  NativeBridgeService::instance().setChannel(std::make_unique<AnsweringChannel>(handlers));
  RunSteps(rounds, 1, tasks, *handlers);
  std::printf("\n");
  RunSteps(rounds, 10, tasks, *handlers);
  NativeBridgeService::instance().setChannel(nullptr);
  setScheduler(nullptr);
  return 0;
}
