#include "native/services/shell/folder_picker.h"

#include <QApplication>
#include <QFileDialog>

#include <memory>

#include "native/platform/channel_path.h"
#include "native/services/jobs/job_registry.h"

namespace volmera_host {
namespace {

// On the main thread. Each call opens a dialog of its own and returns; the dialog answers its
// own call when it closes, whatever other dialogs are open meanwhile. It is not modal, so the
// window stays usable while it is open.
void AskForFolder(const MainThreadLane::Reply& reply) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    reply(engine::EncodableValue());
    return;
  }
  auto* dialog = new QFileDialog(nullptr, QString::fromUtf8(kPickFolderTitle));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setSupportedSchemes({QStringLiteral("file")});
  auto chosen = std::make_shared<std::optional<std::string>>();
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                   [chosen](const QString& folder) { *chosen = folder.toStdString(); });
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, chosen, reply] {
    reply(ChosenFolderValue(*chosen));
    dialog->deleteLater();
  });
  dialog->show();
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
