/*
 * Asks the native bridge to show a path and, when it answers not shown, puts a danger-coloured
 * snack bar over the screen, clear of the given widgets.
 */
#include "app/features/file_tools/show_in_file_manager.h"

#include <QPointer>
#include <QWidget>

#include "app/core/theme/theme_follower.h"
#include "app/services/native_bridge_service.h"
#include "app/widgets/snack_bar.h"

namespace volmera {

QString noFileManagerText() {
  return QStringLiteral("Could not open the folder: no file manager is available on this computer.");
}

void showInFileManager(QWidget* screen, const QString& path, const QList<const QWidget*>& keepClear) {
  // Guarded pointers let the later answer drop widgets deleted meanwhile instead of handing
  // dangling ones to the snack bar.
  QList<QPointer<const QWidget>> clear;
  for (const QWidget* widget : keepClear) clear.append(widget);
  NativeBridgeService::instance().openInExplorer(path.toStdString()).then(
      [screen = QPointer<QWidget>(screen), clear](const bool& shown) {
        // There is nothing to report when shown, and nowhere to report it once the screen is gone.
        if (shown || screen == nullptr) return;
        QList<const QWidget*> stillThere;
        for (const QPointer<const QWidget>& widget : clear) {
          if (widget != nullptr) stillThere.append(widget);
        }
        showSnackBar(screen, noFileManagerText(), paletteFor(screen).danger, kNoFileManagerMessageMs, stillThere);
      });
}

}  // namespace volmera
