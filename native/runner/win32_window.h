// The program's generic top-level window: created hidden at its logical geometry on the screen
// of its origin, with a title bar that follows the desktop's light or dark choice, hosting one
// child that fills it, and optionally ending the event loop when it is destroyed. It knows
// nothing of the engine.
//
// The window is a QWidget whose events arrive at WndProc as window messages (resize as WM_SIZE,
// activation as WM_ACTIVATE, close as WM_CLOSE, ...), so the handlers read the same on every
// platform. Everything runs on the main thread.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <string>

#include "engine/host/window_messages.h"

namespace volmera_host {

// `wanted` (a window's client rectangle) moved and, where it must be, shrunk so that it lies
// inside `available`: a window asked for at a size its screen cannot hold opens within the screen.
QRect FitInside(const QRect& wanted, const QRect& available);

class Win32Window {
 public:
  struct Point {
    int32_t x;
    int32_t y;
  };
  struct Size {
    int32_t width;
    int32_t height;
  };

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window hidden (an earlier one of this object is destroyed first). Origin and
  // size are logical units; Qt scales them by the screen's device pixel ratio. A window larger
  // than its screen's available area (at a high scale, on a small screen) is fitted into it.
  // Answers OnCreate.
  bool Create(const std::u16string& title, const Point& origin, const Size& size);
  // The least size the user can give the window, in logical units, but no more than the
  // screen's available area.
  void SetMinimumSize(const Size& size);
  // Shows the window in its normal state; true when it was visible before.
  bool Show();
  // Runs OnDestroy, then destroys the window if there is one.
  void Destroy();
  // The client area, in logical units.
  QRect GetClientBounds() const;
  void SetChildContent(QWidget* content);
  // When set, destroying the window ends the event loop.
  void SetQuitOnClose(bool quitOnClose);
  engine::HWND GetHandle() const;

  // Gives `window` the title bar of the desktop's light or dark choice; nothing when the
  // choice cannot be read.
  static void UpdateTheme(engine::HWND window);

 protected:
  virtual engine::LRESULT MessageHandler(engine::HWND window, engine::UINT message, engine::WPARAM wparam,
                                         engine::LPARAM lparam);
  virtual bool OnCreate();
  virtual void OnDestroy();

 private:
  class HostWidget;

  static engine::LRESULT WndProc(engine::HWND window, engine::UINT message, engine::WPARAM wparam,
                                 engine::LPARAM lparam);
  // What a message does that no handler took: WM_CLOSE destroys the window.
  static engine::LRESULT DefaultWindowProc(engine::HWND window, engine::UINT message);
  // Sends WM_DESTROY, then cuts the widget off from its owner and hides it.
  static void DestroyNativeWindow(engine::HWND window);

  bool quit_on_close_ = false;
  QPointer<QWidget> window_handle_;
  QPointer<QWidget> child_content_;
};

}  // namespace volmera_host
