// A stand-in app module. Its entry-point arguments say what to do:
//   arguments[0]  a file that VolmeraAppDetach writes its findings to
//   "throw"       the entry throws before doing anything
//   "no-root"     the entry attaches no root widget
//   "exit-work"   VolmeraAppDetach begins exit work that calls "exitWork" and ends on its reply
//   "stuck-exit"  VolmeraAppDetach begins exit work that never ends
// Otherwise it attaches a QLabel named "fixtureRoot", calls "hello" on "test/channel" with its
// arguments and reports the reply back with "report".
#include <QLabel>
#include <QPointer>
#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "engine/app_connection.h"
#include "engine/app_module.h"

namespace {

std::unique_ptr<engine::AppConnection> connection;
std::unique_ptr<engine::MethodChannelClient> channel;
QPointer<QWidget> root;
std::string detachReport;
std::vector<std::string> givenArguments;

bool Has(const std::vector<std::string>& arguments, const std::string& flag) {
  return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
}

}  // namespace

extern "C" VOLMERA_APP_EXPORT void VolmeraAppMain(const VolmeraEngineApi* api) {
  connection = std::make_unique<engine::AppConnection>(api);
  const std::vector<std::string> arguments = connection->Arguments();
  givenArguments = arguments;
  detachReport = arguments.empty() ? std::string() : arguments.front();
  if (Has(arguments, "throw")) throw std::runtime_error("fixture entry failed");
  if (!Has(arguments, "no-root")) {
    root = new QLabel("fixture root");
    root->setObjectName("fixtureRoot");
    connection->SetRootWidget(root);
  }
  channel = connection->CreateMethodChannel("test/channel");
  engine::EncodableList echoed(arguments.begin(), arguments.end());
  channel->InvokeMethod("hello", echoed, [](engine::MethodReply reply) {
    const bool ok = reply.kind == engine::MethodReply::Kind::kSuccess;
    channel->InvokeMethod("report", ok ? reply.value : engine::EncodableValue("failed"), nullptr);
  });
}

extern "C" VOLMERA_APP_EXPORT void VolmeraAppDetach() {
  if (!detachReport.empty()) {
    std::ofstream(detachReport, std::ios::app) << "detached root=" << (root ? "alive" : "gone") << "\n";
  }
  if (Has(givenArguments, "stuck-exit")) {
    connection->BeginExitWork();
    return;
  }
  if (Has(givenArguments, "exit-work")) {
    connection->BeginExitWork();
    channel->InvokeMethod("exitWork", {}, [](engine::MethodReply reply) {
      const bool ok = reply.kind == engine::MethodReply::Kind::kSuccess;
      std::ofstream(detachReport, std::ios::app) << "exit work " << (ok ? "answered" : "failed") << "\n";
      connection->EndExitWork();
    });
    return;
  }
  channel.reset();
  connection.reset();
}
