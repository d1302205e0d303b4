// Loaded into the program under test as a Qt generic plug-in (QT_QPA_GENERIC_PLUGINS=window_probe,
// found through QT_PLUGIN_PATH). When the first top-level window is shown, it writes what that
// window and the application show to the JSON file VOLMERA_WINDOW_PROBE_REPORT names, then
// closes the window as a user would, so that the program ends through its own close path.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QGenericPlugin>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QWidget>

namespace {

class WindowProbe : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (reported_ || event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow()) return false;
    reported_ = true;
    Report(*window);
    QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
    return false;
  }

 private:
  static void Report(const QWidget& window) {
    QJsonArray iconSizes;
    for (const QSize& size : window.windowIcon().availableSizes()) iconSizes.append(QJsonArray{size.width(), size.height()});
    const QJsonObject report{
        {"title", window.windowTitle()},
        {"iconSizes", iconSizes},
        {"version", QCoreApplication::applicationVersion()},
        {"desktopFileName", QGuiApplication::desktopFileName()},
    };
    QFile file(qEnvironmentVariable("VOLMERA_WINDOW_PROBE_REPORT"));
    if (file.open(QIODevice::WriteOnly)) file.write(QJsonDocument(report).toJson());
  }

  bool reported_ = false;
};

}  // namespace

class WindowProbePlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "window_probe.json")

 public:
  QObject* create(const QString&, const QString&) override {
    auto* probe = new WindowProbe;
    QCoreApplication::instance()->installEventFilter(probe);
    return probe;
  }
};

#include "window_probe.moc"
