#include "native/services/shell/folder_picker.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>

#include "native/platform/channel_path.h"
#include "native/services/jobs/job_registry.h"

namespace volmera_host {
namespace {

// On the main thread. The dialog is not modal, so the window stays usable while it is open;
// a local loop waits for it, and ends with the program's own loop when the program closes.
engine::EncodableValue AskForFolder() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return {};
  QFileDialog dialog(nullptr, QString::fromUtf8(kPickFolderTitle));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setSupportedSchemes({QStringLiteral("file")});
  std::optional<std::string> chosen;
  QObject::connect(&dialog, &QFileDialog::fileSelected, [&chosen](const QString& folder) {
    chosen = folder.toStdString();
  });
  QEventLoop waiting;
  QObject::connect(&dialog, &QDialog::finished, &waiting, &QEventLoop::quit);
  dialog.show();
  waiting.exec();
  return ChosenFolderValue(chosen);
}

}  // namespace

engine::EncodableValue ChosenFolderValue(const std::optional<std::string>& nativeFolder) {
  if (!nativeFolder) return {};
  std::optional<std::string> channelPath = platform::ToChannelPath(*nativeFolder);
  return channelPath ? engine::EncodableValue(std::move(*channelPath)) : engine::EncodableValue();
}

engine::EncodableValue PickFolder() {
  const JobContext& job = CurrentJob();
  // No main thread to ask (not in a job), or it no longer takes work: nothing chosen.
  return job.mainThread.Run(AskForFolder, job.cancel).value_or(engine::EncodableValue());
}

}  // namespace volmera_host
