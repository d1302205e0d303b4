// The uninstaller as a user meets it: the real volmera_app, with the real app and a driver
// clicking through it (uninstaller_driver.cpp), lists the programs of a fixture package
// database below the run's system root, finds some by their publisher, and shows the
// confirmation of an uninstall, which the driver cancels.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>

#include "tests/e2e_support/e2e_program.h"

namespace {

using volmera::e2e::texts;

// Four programs with a menu entry, a library without one and a part of the base system.
constexpr char kStatus[] = R"(Package: mail-client
Status: install ok installed
Priority: optional
Installed-Size: 20480
Maintainer: Acme Software <dev@acme.example>
Architecture: amd64
Version: 3.1-2

Package: libatlas-data
Status: install ok installed
Priority: optional
Installed-Size: 900
Version: 1

Package: zip-tool
Status: install ok installed
Priority: optional
Maintainer: Archivers Ltd <zip@archivers.example>
Architecture: amd64
Version: 0.9

Package: editor
Status: install ok installed
Priority: optional
Installed-Size: 5120
Maintainer: Acme Software <dev@acme.example>
Architecture: amd64
Version: 2.4

Package: panel
Status: install ok installed
Priority: important
Version: 5

Package: atlas-maps
Status: install ok installed
Priority: optional
Installed-Size: 1024
Maintainer: Other Org <maps@other.example>
Architecture: all
Version: 7.0
)";

bool write(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The package's file list and its menu entry named `name` (none for an empty name).
bool package(const QString& root, const QString& id, const QString& name, const QStringList& more = {}) {
  QStringList files = more;
  if (!name.isEmpty()) {
    const QString entry = "/usr/share/applications/" + id + ".desktop";
    files.prepend(entry);
    if (!write(root + entry, "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\n")) return false;
  }
  return write(root + "/var/lib/dpkg/info/" + id + ".list", (files.join('\n') + '\n').toUtf8());
}

bool writeDatabase(const QString& root) {
  return write(root + "/var/lib/dpkg/status", kStatus) && package(root, "mail-client", "Mail Client") &&
         package(root, "libatlas-data", "", {"/usr/lib/atlas/data.bin"}) && package(root, "zip-tool", "Zip Tool") &&
         package(root, "editor", "Editor", {"/opt/editor", "/opt/editor/editor.bin"}) &&
         package(root, "panel", "Panel") && package(root, "atlas-maps", "Atlas Maps") &&
         QDir().mkpath(root + "/opt/editor");
}

TEST(UninstallerEndToEndTest, ListsTheFixtureDatabasesProgramsAndFindsThemByPublisher) {
  volmera::e2e::ProgramRun run("uninstaller");
  ASSERT_TRUE(writeDatabase(run.systemRoot()));
  run.setParameter("QUERY", "acme");
  const QJsonObject report = run.start();
  ASSERT_TRUE(report["ok"].toBool()) << volmera::e2e::describeFailure(report);

  // By name, whatever the database's order; the library and the base system's panel are not
  // programs to remove.
  const QStringList rows = texts(report["rows"]);
  ASSERT_EQ(rows.size(), 4) << rows.join('\n').toStdString();
  EXPECT_TRUE(rows[0].startsWith("Atlas Maps|Other Org  \u2022  Installed: ")) << rows[0].toStdString();
  EXPECT_TRUE(rows[0].endsWith("|1.0 MB|v7.0|")) << rows[0].toStdString();
  EXPECT_TRUE(rows[1].startsWith("Editor|Acme Software")) << rows[1].toStdString();
  EXPECT_TRUE(rows[1].endsWith("|5.0 MB|v2.4|folder")) << rows[1].toStdString();
  EXPECT_TRUE(rows[2].startsWith("Mail Client|")) << rows[2].toStdString();
  // No size known: none shown, and none counted.
  EXPECT_TRUE(rows[3].startsWith("Zip Tool|Archivers Ltd")) << rows[3].toStdString();
  EXPECT_TRUE(rows[3].endsWith("||v0.9|")) << rows[3].toStdString();
  EXPECT_EQ(report["summary"].toString(), "4 programs installed (26 MB estimated)");

  const QStringList found = texts(report["foundRows"]);
  ASSERT_EQ(found.size(), 2) << found.join('\n').toStdString();
  EXPECT_TRUE(found[0].startsWith("Editor|"));
  EXPECT_TRUE(found[1].startsWith("Mail Client|"));
  EXPECT_EQ(report["foundSummary"].toString(), "2 programs installed (25 MB estimated)");

  const QStringList dialog = texts(report["dialog"]);
  EXPECT_TRUE(dialog.contains("Uninstall Editor?")) << dialog.join('\n').toStdString();
  EXPECT_TRUE(dialog.contains("Volmera will launch the official uninstaller for \"Editor\".\n\nFollow the on-screen "
                              "prompts from the publisher to complete the uninstallation."))
      << dialog.join('\n').toStdString();
  EXPECT_TRUE(dialog.contains("Launch Uninstaller"));
  EXPECT_EQ(report["recordsAdded"].toInt(), 0);

  for (const char* shot : {"uninstaller-list-dark.png", "uninstaller-list-light.png", "uninstaller-search.png",
                           "uninstaller-confirm-dark.png", "uninstaller-confirm-light.png"}) {
    EXPECT_FALSE(run.screenshot(shot).isNull()) << shot;
  }
}

}  // namespace
