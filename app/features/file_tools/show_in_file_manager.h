// "Open in File Explorer" as every file tool offers it: the item goes to the desktop's file
// manager, and where nothing on the machine could show it the screen says so in a snack bar
// instead of doing nothing.
#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace volmera {

inline constexpr int kNoFileManagerMessageMs = 4000;

QString noFileManagerText();

// Shows `path` in the file manager; the message goes over `screen`'s window, off the widgets
// of `keepClear`, unless the screen is gone by the time the desktop answers.
void showInFileManager(QWidget* screen, const QString& path, const QList<const QWidget*>& keepClear = {});

}  // namespace volmera
