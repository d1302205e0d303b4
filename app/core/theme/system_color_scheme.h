// The desktop's light/dark preference, for the theme mode "system".
#pragma once

#include <QObject>

namespace volmera {

class SystemColorScheme : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool prefersDark() const = 0;

 signals:
  // The desktop's preference changed.
  void changed();
};

// Reads the desktop's colour scheme (engine/desktop_color_scheme.h) and follows its changes.
// The read is asynchronous, so a portal that is slow to answer never holds up the UI thread:
// until it answers (and without a bus or a portal) the preference is light, and the answer,
// when it differs, is announced like any later change.
class PortalColorScheme final : public SystemColorScheme {
  Q_OBJECT
 public:
  explicit PortalColorScheme(QObject* parent = nullptr);
  bool prefersDark() const override { return prefersDark_; }

 private:
  void show(bool dark);

  bool prefersDark_ = false;
};

}  // namespace volmera
