// A stand-in for the app module: it talks to the host over the real channels and writes what it
// found to the report file named by its first argument, one "ok <check>" or "FAIL <check>: why"
// per line, then closes the main window. Its second argument picks the run:
//   (none)             the checks below, then close once a scan of drive D has completed;
//   close-during-scan  start a scan of drive E and close the window as soon as it has started;
//   exit-work          close at once; when detached, ask the host for its drives as exit work, with
//                      the window hidden, and end that work on the reply.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app_client.h"
#include "engine/app_connection.h"
#include "engine/app_module.h"
#include "engine/channel_contract.h"
#include "tests/support/patience.h"

namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodReply;

std::string g_reportPath;

void Report(const std::string& check, bool ok, const std::string& why = std::string()) {
  std::ofstream(g_reportPath, std::ios::app) << (ok ? "ok " : "FAIL ") << check << (ok ? "" : ": " + why) << "\n";
}

const EncodableValue* Field(const EncodableValue& value, const char* key) {
  const EncodableMap* map = value.As<EncodableMap>();
  return map ? map->Find(key) : nullptr;
}

class TestApp {
 public:
  explicit TestApp(const VolmeraEngineApi* api)
      : connection_(api),
        native_(connection_.CreateMethodChannel(engine::channel::kNative)),
        scan_(connection_.CreateEventChannel(engine::channel::kScan)) {
    arguments_ = connection_.Arguments();
    g_reportPath = arguments_.empty() ? std::string() : arguments_.front();
    root_ = new QLabel("end-to-end");
    connection_.SetRootWidget(root_);
    QTimer::singleShot(volmera_test::kPatienceMs, root_, [this] {
      Report("finished in time", false, "timed out");
      CloseWindow();
    });
    if (Mode() == "close-during-scan") {
      CloseDuringScan();
    } else if (Mode() == "exit-work") {
      CloseWindow();
    } else {
      RunChecks();
    }
  }

  std::string Mode() const { return arguments_.size() > 1 ? arguments_[1] : std::string(); }

  void OnDetach() {
    Report("detached", true);
    if (Mode() != "exit-work") return;
    Report("window hidden during exit work", !root_->window()->isVisible());
    connection_.BeginExitWork();
    native_->InvokeMethod("getDrives", EncodableValue(), [this](MethodReply reply) {
      Report("exit work answered", reply.kind == MethodReply::Kind::kSuccess && reply.value.Is<EncodableList>());
      connection_.EndExitWork();
    });
  }

 private:
  void RunChecks() {
    Report("arguments", arguments_ == std::vector<std::string>{g_reportPath, "-style", "fusion", "-reverse", "", "a b"},
           std::to_string(arguments_.size()) + " arguments");
    Report("qt took no argument", QApplication::layoutDirection() == Qt::LeftToRight, "-reverse reached Qt");

    Call("GetDrives", EncodableValue(), [](MethodReply reply) {
      Report("method names are case-sensitive", reply.kind == MethodReply::Kind::kNotImplemented);
    });
    Call("startScan", EncodableMap{}, [](MethodReply reply) {
      Report("argument errors", reply.kind == MethodReply::Kind::kError && reply.code == "INVALID_ARGS" &&
                                    reply.message == "Missing 'driveLetter'.",
             reply.code + " " + reply.message);
    });
    Call("getDrives", EncodableValue(), [](MethodReply reply) {
      bool foundD = false;
      if (const EncodableList* drives = reply.value.As<EncodableList>()) {
        for (const EncodableValue& drive : *drives) {
          const EncodableValue* total = Field(drive, "totalBytes");
          foundD |= Field(drive, "driveLetter") && *Field(drive, "driveLetter") == EncodableValue("D") && total &&
                    total->Is<int64_t>();
        }
      }
      Report("getDrives lists the mapped drive", reply.kind == MethodReply::Kind::kSuccess && foundD);
    });

    scan_->Listen([this](const EncodableValue& event) { OnScanEvent(event); },
                  [](const std::string& code, const std::string&) { Report("scan stream", false, code); });
    Call("startScan", EncodableMap{{"driveLetter", "d"}}, [](MethodReply reply) {
      Report("startScan", reply.kind == MethodReply::Kind::kSuccess && reply.value == EncodableValue(true));
    });
  }

  void OnScanEvent(const EncodableValue& event) {
    const EncodableValue* type = Field(event, "type");
    if (type == nullptr) return Report("scan events", false, "an event without a type");
    if (*type == EncodableValue("started")) {
      Report("scan started at the root", *Field(event, "root") == EncodableValue("D:\\"));
    } else if (*type == EncodableValue("batch")) {
      entries_ += Field(event, "entries")->As<EncodableList>()->size();
    } else if (*type == EncodableValue("completed")) {
      Report("scan completed", *Field(event, "totalFiles") == EncodableValue(int64_t{2}) && entries_ == 3,
             std::to_string(entries_) + " entries");
      // The host's side compares it with what the disk holds.
      const int64_t* bytes = Field(event, "totalBytes")->As<int64_t>();
      Report("scan total " + std::to_string(bytes ? *bytes : -1), bytes != nullptr);
      QWidget* window = root_->window();
      Report("window titled Volmera", window->windowTitle() == "Volmera", window->windowTitle().toStdString());
      Report("window shown", window->isVisible() && window != root_);
      Report("root fills the window", root_->isVisible() && root_->width() > 0);
      scanCompleted_ = true;
      CloseWhenDone();
    }
  }

  // A call whose reply counts towards the end of the run.
  void Call(const std::string& method, const EncodableValue& arguments, std::function<void(MethodReply)> check) {
    ++pendingReplies_;
    native_->InvokeMethod(method, arguments, [this, check = std::move(check)](MethodReply reply) {
      check(std::move(reply));
      --pendingReplies_;
      CloseWhenDone();
    });
  }

  void CloseWhenDone() {
    if (scanCompleted_ && pendingReplies_ == 0) CloseWindow();
  }

  void CloseDuringScan() {
    scan_->Listen(
        [this](const EncodableValue& event) {
          if (const EncodableValue* type = Field(event, "type"); type && *type == EncodableValue("started")) {
            Report("closed during scan", true);
            CloseWindow();
          }
        },
        [](const std::string& code, const std::string&) { Report("scan stream", false, code); });
    native_->InvokeMethod("startScan", EncodableMap{{"driveLetter", "E"}}, [](MethodReply) {});
  }

  // From the event loop, as a click on the close button would.
  void CloseWindow() {
    if (!closed_) QMetaObject::invokeMethod(root_->window(), &QWidget::close, Qt::QueuedConnection);
    closed_ = true;
  }

  engine::AppConnection connection_;
  std::unique_ptr<engine::MethodChannelClient> native_;
  std::unique_ptr<engine::EventChannelClient> scan_;
  std::vector<std::string> arguments_;
  QLabel* root_ = nullptr;
  size_t entries_ = 0;
  int pendingReplies_ = 0;
  bool scanCompleted_ = false;
  bool closed_ = false;
};

}  // namespace

// Lives for the process, as an app does.
static TestApp* g_app = nullptr;

extern "C" VOLMERA_APP_EXPORT void VolmeraAppMain(const VolmeraEngineApi* api) {
  if (g_app == nullptr) g_app = new TestApp(api);
}

extern "C" VOLMERA_APP_EXPORT void VolmeraAppDetach() { g_app->OnDetach(); }
