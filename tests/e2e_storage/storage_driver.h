// Drives the real app's storage screen the way a user would, inside the app's own process:
// opens Storage from the rail, scans the selected drive, drills into one folder, selects one file
// there and moves it to the Recycle Bin through the inspector and its confirmation. Every step
// waits, within a time limit, for the state it needs. What it saw goes into a JSON report for
// the test that started the program; then it quits the program.
#pragma once

#include <QJsonObject>
#include <QString>

namespace volmera {

class VolmeraApp;

struct StorageDriverSettings {
  QString reportFile;        // where the JSON report goes
  QString screenshotFolder;  // where the pictures of the screen go
  QString folderToOpen;      // a first-level folder of the scanned drive, by name
  QString fileToRecycle;     // a file inside that folder, by name

  // From the environment the test gives the program (VOLMERA_STORAGE_DRIVER_*).
  static StorageDriverSettings fromEnvironment();
};

// Runs the steps against `root` and quits the program when done, successful or not.
void runStorageDriver(VolmeraApp& root, const StorageDriverSettings& settings);

}  // namespace volmera
