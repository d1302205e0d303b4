// A search box: the hint, a search icon at its start, a clear button while it holds text, in
// the theme's input colours with an accent outline while it has the focus.
#pragma once

#include <QString>

class QLineEdit;

namespace volmera {

QLineEdit* searchField(const QString& placeholder);

}  // namespace volmera
