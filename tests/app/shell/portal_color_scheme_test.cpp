// The desktop's colour scheme, read from a stand-in portal on a private session bus.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusVariant>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include "app/core/theme/system_color_scheme.h"
#include "tests/support/patience.h"

namespace volmera {
namespace {

class FakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  explicit FakePortal(uint scheme) : scheme_(scheme) {}

  void change(uint scheme) {
    scheme_ = scheme;
    announce(scheme);
  }
  void announce(const QVariant& value) {
    emit SettingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(value));
  }

 public slots:
  // The portal answers the value wrapped in one more variant; a closed gate holds the answer
  // back until the test opens it.
  QDBusVariant Read(const QString& group, const QString& key) {
    if (gate != nullptr) gate->tryAcquire(1, 30'000);
    if (group != "org.freedesktop.appearance" || key != "color-scheme") return QDBusVariant(QVariant(0u));
    return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme_)));
  }

 signals:
  void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);


 public:
  QSemaphore* gate = nullptr;

 private:
  uint scheme_;
};

// A session bus of the test's own, with the portal answering from a thread of its own.
class PortalColorSchemeTest : public testing::Test {
 protected:
  void SetUp() override {
    const QString socket = qEnvironmentVariable("TMPDIR") + "/bus";
    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address",
                               "--address=unix:path=" + socket});
    if (!bus_.waitForStarted() || !bus_.waitForReadyRead(volmera_test::kPatienceMs)) {
      GTEST_SKIP() << "dbus-daemon could not be started";
    }
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    // Read once, by the first use of the session bus in this process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    portalThread_.start();
  }

  void servePortal(uint scheme, QSemaphore* gate = nullptr) {
    portal_ = new FakePortal(scheme);
    portal_->gate = gate;
    portal_->moveToThread(&portalThread_);
    // Registered from the portal's own thread, where its calls are answered.
    bool served = false;
    QMetaObject::invokeMethod(
        portal_,
        [this, &served] {
          QDBusConnection connection = QDBusConnection::connectToBus(address_, "fake-portal");
          served = connection.isConnected() &&
                   connection.registerService("org.freedesktop.portal.Desktop") &&
                   connection.registerObject("/org/freedesktop/portal/desktop", portal_,
                                             QDBusConnection::ExportAllSlots |
                                                 QDBusConnection::ExportAllSignals);
        },
        Qt::BlockingQueuedConnection);
    ASSERT_TRUE(served);
  }

  void TearDown() override {
    // The portal's connection is closed on the thread that opened it, and before the portal
    // goes: closed from another thread, Qt may still hold its parts when the process exits.
    if (portal_ != nullptr) {
      QMetaObject::invokeMethod(
          portal_,
          [portal = portal_] {
            QDBusConnection::disconnectFromBus("fake-portal");
            portal->deleteLater();
          },
          Qt::BlockingQueuedConnection);
    }
    portalThread_.quit();
    portalThread_.wait();
    bus_.kill();
    bus_.waitForFinished();
  }

  QProcess bus_;
  QString address_;
  QThread portalThread_;
  FakePortal* portal_ = nullptr;
};

TEST_F(PortalColorSchemeTest, ReadsThePreferenceAndFollowsItsChanges) {
  servePortal(1);
  PortalColorScheme scheme;
  QSignalSpy changed(&scheme, &SystemColorScheme::changed);
  ASSERT_TRUE(changed.wait(volmera_test::kPatienceMs)) << "the portal's answer is announced";
  EXPECT_TRUE(scheme.prefersDark());

  struct Step {
    uint scheme;
    bool dark;
  };
  // 2 asks for light, 0 states no preference: both show light.
  for (const Step& step : {Step{2, false}, Step{1, true}, Step{0, false}}) {
    SCOPED_TRACE(step.scheme);
    const int before = changed.count();
    QMetaObject::invokeMethod(portal_, [portal = portal_, s = step.scheme] { portal->change(s); });
    ASSERT_TRUE(changed.wait(volmera_test::kPatienceMs));
    EXPECT_EQ(changed.count(), before + 1);
    EXPECT_EQ(scheme.prefersDark(), step.dark);
  }
}

// The portal's scheme is a uint32: a value of another type that would convert to "prefer dark"
// is no scheme, and shows light.
TEST_F(PortalColorSchemeTest, OnlyAUint32IsAScheme) {
  servePortal(1);
  PortalColorScheme scheme;
  QSignalSpy changed(&scheme, &SystemColorScheme::changed);
  ASSERT_TRUE(changed.wait(volmera_test::kPatienceMs));
  ASSERT_TRUE(scheme.prefersDark());
  const QVariant others[] = {QVariant(true), QVariant(1.0), QVariant(int32_t{1}), QVariant(qint64{1}),
                             QVariant(qulonglong{1}), QVariant(QString("1")), QVariant(QString(" 1"))};
  for (const QVariant& other : others) {
    SCOPED_TRACE(other.typeName());
    QMetaObject::invokeMethod(portal_, [portal = portal_, other] { portal->announce(other); });
    ASSERT_TRUE(changed.wait(volmera_test::kPatienceMs));
    EXPECT_FALSE(scheme.prefersDark());
    QMetaObject::invokeMethod(portal_, [portal = portal_] { portal->change(1); });
    ASSERT_TRUE(changed.wait(volmera_test::kPatienceMs));
    EXPECT_TRUE(scheme.prefersDark());
  }
}

// The UI thread does not wait for the portal: while the portal holds its answer back, the
// scheme is made and reads light; the answer, when it comes, is announced as a change.
TEST_F(PortalColorSchemeTest, ASlowPortalNeverHoldsUpTheUiThread) {
  QSemaphore gate;
  servePortal(1, &gate);
  PortalColorScheme scheme;
  QSignalSpy changed(&scheme, &SystemColorScheme::changed);
  EXPECT_FALSE(scheme.prefersDark());
  gate.release();
  ASSERT_TRUE(changed.wait(volmera_test::kPatienceMs));
  EXPECT_TRUE(scheme.prefersDark());
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(PortalColorSchemeTest, WithoutAPortalTheSchemeIsLight) {
  PortalColorScheme scheme;
  EXPECT_FALSE(scheme.prefersDark());
}

}  // namespace
}  // namespace volmera

#include "portal_color_scheme_test.moc"
