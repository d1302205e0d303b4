// The program list of the uninstaller on the row list: each row is one program, and carries at
// its right an open-folder button (only for a program with an install folder) and a text
// button "Uninstall" in the danger colour. The row list's own actions are the same on every
// row and icon-only, so this view paints and hit-tests these two buttons itself and leaves
// everything else to the row list.
//
// UI thread only.
#pragma once

#include <functional>
#include <optional>

#include <QSet>

#include "app/widgets/row_list.h"

namespace volmera {

// Paints a row as the row list does, with the program's buttons in a column of its own.
class AppCardDelegate : public RowListDelegate {
  Q_OBJECT
 public:
  explicit AppCardDelegate(const QSet<QString>* keysWithFolder, QObject* parent = nullptr);

  // Within the row's rectangle. The folder button's place is kept on every row, so the sizes
  // line up whether or not a row has one.
  static QRect uninstallRect(const QRect& rowRect);
  static QRect openFolderRect(const QRect& rowRect);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const QSet<QString>* keysWithFolder_;
};

class AppCardListView : public RowListView {
  Q_OBJECT
 public:
  enum class Button { openFolder, uninstall };

  explicit AppCardListView(QWidget* parent = nullptr);

  // `keysWithFolder`: the rows that get the open-folder button.
  void setRows(std::vector<ListRow> rows, QSet<QString> keysWithFolder);
  bool hasFolderButton(const QString& key) const { return keysWithFolder_.contains(key); }

  // In viewport coordinates, for a row that is laid out; nothing for a row without that button.
  std::optional<QRect> buttonRect(int row, Button button) const;

  std::function<void(const ListRow&)> onOpenFolder;
  std::function<void(const ListRow&)> onUninstall;

  // The folder button where the row has one, then "Uninstall".
  std::vector<RowControl> controlsOf(int row) const override;

 protected:
  void pressControl(const ListRow& row, size_t control) override;

 private:
  QSet<QString> keysWithFolder_;
  AppCardDelegate delegate_;
};

}  // namespace volmera
