/*
 * Registers a plug-in that answers "launch" calls by opening an http or https URL with the
 * desktop's default handler and returning whether that succeeded. Anything it cannot open answers
 * false rather than an error.
 */
#include "engine/host/url_launcher_plugin.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "engine/host/method_channel.h"

namespace engine {
namespace {

class UrlLauncherPlugin : public Plugin {
 public:
  explicit UrlLauncherPlugin(BinaryMessenger* messenger) : channel_(messenger, kUrlLauncherChannel) {
    channel_.SetMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
      if (call.method != "launch") {
        result->NotImplemented();
        return;
      }
      const EncodableMap* arguments = call.arguments.As<EncodableMap>();
      const EncodableValue* url = arguments != nullptr ? arguments->Find("url") : nullptr;
      const std::string* text = url != nullptr ? url->As<std::string>() : nullptr;
      // Non-map arguments, a missing or non-string "url", and non-web URLs all answer false.
      if (text == nullptr || !IsWebUrl(*text)) {
        result->Success(false);
        return;
      }
      // The URL is parsed strictly again, as in IsWebUrl, and openUrl's result becomes the answer.
      result->Success(QDesktopServices::openUrl(QUrl(QString::fromStdString(*text), QUrl::StrictMode)));
    });
  }

 private:
  MethodChannel channel_;
};

}  // namespace

bool IsWebUrl(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  // A URL without a host, such as "http:page", is rejected even when it parses.
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme();  // QUrl keeps schemes in lower case
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void RegisterUrlLauncherPlugin(PluginRegistrar* registrar) {
  // The registrar owns the plug-in, and the handler is removed when the plug-in's channel is
  // destroyed.
  registrar->AddPlugin(std::make_unique<UrlLauncherPlugin>(registrar->messenger()));
}

}  // namespace engine
