#include "native/services/shell/folder_picker.h"

#include <future>
#include <memory>
#include <mutex>

#include <QApplication>
#include <QFileDialog>

#include "native/platform/channel_path.h"

namespace volmera_host {
namespace {

// The one answer of a dialog: its choice, or nothing when it closes without one.
class Choice {
 public:
  std::future<std::optional<std::string>> Future() { return promise_.get_future(); }
  void Give(std::optional<std::string> folder) {
    std::call_once(given_, [&] { promise_.set_value(std::move(folder)); });
  }

 private:
  std::promise<std::optional<std::string>> promise_;
  std::once_flag given_;
};

// On the main thread. Not modal: the window stays usable while the dialog is open.
void ShowDialog(const std::shared_ptr<Choice>& choice) {
  auto* dialog = new QFileDialog(nullptr, QString::fromUtf8(kPickFolderTitle));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setSupportedSchemes({QStringLiteral("file")});
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                   [choice](const QString& folder) { choice->Give(folder.toStdString()); });
  QObject::connect(dialog, &QDialog::finished, dialog, [choice] { choice->Give(std::nullopt); });
  dialog->show();
}

}  // namespace

engine::EncodableValue ChosenFolderValue(const std::optional<std::string>& nativeFolder) {
  if (!nativeFolder) return {};
  std::optional<std::string> channelPath = platform::ToChannelPath(*nativeFolder);
  return channelPath ? engine::EncodableValue(std::move(*channelPath)) : engine::EncodableValue();
}

engine::EncodableValue PickFolder() {
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (application == nullptr) return {};
  auto choice = std::make_shared<Choice>();
  std::future<std::optional<std::string>> chosen = choice->Future();
  // A dialog that is never shown (the program is closing) drops `choice` unanswered, which
  // ends the wait with an error: the method then answers null.
  QMetaObject::invokeMethod(application, [choice] { ShowDialog(choice); }, Qt::QueuedConnection);
  return ChosenFolderValue(chosen.get());
}

}  // namespace volmera_host
