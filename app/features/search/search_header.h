// The search screen's header: its titles, a chip per drive that searches that drive (the one
// holding the folder field's folder highlighted) and the Browse Folder button. The chips and the
// button go under the titles when there is no room beside them.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QStringList>
#include <QWidget>

#include "app/core/state/async_value.h"
#include "app/features/drives/drives_provider.h"

class QHBoxLayout;

namespace volmera {

class ChoiceChip;

class SearchHeader : public QWidget {
  Q_OBJECT
 public:
  // A chip calls `onDrive` with its drive's root ("D:\").
  SearchHeader(std::function<void(const QString& root)> onDrive, std::function<void()> onBrowse,
               QWidget* parent = nullptr);

  // The chips are made anew only when the drive letters change.
  void showDrives(const AsyncValue<DriveList>& value, const QString& folder);
  void showHighlight(const QString& folder);

  // "C:" and so on, with a "*" after the highlighted one.
  QStringList chipTexts() const;
  void clickChip(const QString& letter);

 private:
  std::function<void(const QString&)> onDrive_;
  QHBoxLayout* driveRow_;
  std::vector<std::pair<QString, ChoiceChip*>> driveChips_;  // by letter, in list order
};

}  // namespace volmera
