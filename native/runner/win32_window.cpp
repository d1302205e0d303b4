#include "native/runner/win32_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>

#include "native/runner/desktop_theme.h"

// The icon is a resource of this static library, which the linker keeps only when it is
// registered by name; Q_INIT_RESOURCE has to stand outside any namespace.
static void RegisterRunnerIcons() { Q_INIT_RESOURCE(runner_icons); }

namespace volmera_host {

using engine::HWND;
using engine::LPARAM;
using engine::LRESULT;
using engine::UINT;
using engine::WPARAM;

namespace {
// WM_ACTIVATE's wparam when the window becomes active.
constexpr WPARAM kWindowActivated = 1;

// The program's icon, one picture of 256 by 256 pixels.
QIcon ProgramIcon() {
  static const bool registered = (RegisterRunnerIcons(), true);
  (void)registered;
  return QIcon(QStringLiteral(":/runner/volmera.png"));
}
// The area the window's screen leaves to windows; none before there is a screen.
QRect AvailableArea(const QWidget* window) {
  const QScreen* screen = window->screen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}
}  // namespace

QRect FitInside(const QRect& wanted, const QRect& available) {
  if (available.isEmpty()) return wanted;
  const QSize size = wanted.size().boundedTo(available.size());
  const int x = std::clamp(wanted.x(), available.left(), available.right() + 1 - size.width());
  const int y = std::clamp(wanted.y(), available.top(), available.bottom() + 1 - size.height());
  return {QPoint(x, y), size};
}

// The top-level widget. Its owner pointer plays the window's user data: set at creation, and
// cleared once the window is destroyed, so that messages of a widget on its way out no longer
// reach the object.
class Win32Window::HostWidget : public QWidget {
 public:
  explicit HostWidget(Win32Window* owner) : owner_(owner) {
    owner->window_handle_ = this;
    auto* colorScheme = new ColorSchemeWatcher(this);
    connect(colorScheme, &ColorSchemeWatcher::changed, this,
            [this] { Send(engine::WM_DWMCOLORIZATIONCOLORCHANGED); });
    // Fonts were added to or removed from the font database.
    connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] { Send(engine::WM_FONTCHANGE); });
  }

  Win32Window* owner() const { return owner_; }
  void Detach() { owner_ = nullptr; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    const QSize size = event->size();
    Send(engine::WM_SIZE, 0, static_cast<LPARAM>((size.height() & 0xFFFF) << 16 | (size.width() & 0xFFFF)));
  }

  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
      Send(engine::WM_ACTIVATE, isActiveWindow() ? kWindowActivated : engine::WA_INACTIVE);
    }
  }

  // Whether the window goes is for the handling of WM_CLOSE to decide, as for any message.
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    Send(engine::WM_CLOSE);
  }

 private:
  void Send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) { WndProc(this, message, wparam, lparam); }

  Win32Window* owner_;
};

Win32Window::Win32Window() = default;

Win32Window::~Win32Window() { Destroy(); }

bool Win32Window::Create(const std::u16string& title, const Point& origin, const Size& size) {
  Destroy();
  auto* window = new HostWidget(this);
  window->setWindowTitle(QString::fromStdU16String(title));
  window->setWindowIcon(ProgramIcon());
  // Logical units: Qt applies the device pixel ratio of the screen the window lands on, so at
  // 150 % the window covers (15, 15) and 1920 x 1200 physical pixels.
  // The origin places the frame, as a move does; the frame is fitted with the client it holds.
  // The platform window is made now, so that frame margins known before showing count.
  if (QScreen* screen = QGuiApplication::screenAt(QPoint(origin.x, origin.y))) window->setScreen(screen);
  window->winId();
  const QRect client = window->geometry();
  const QRect frame = window->frameGeometry();
  const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                         frame.bottom() - client.bottom());
  const QRect wanted(QPoint(origin.x, origin.y), QSize(size.width, size.height).grownBy(margins));
  window->setGeometry(FitInside(wanted, AvailableArea(window)).marginsRemoved(margins));
  UpdateTheme(window);
  return OnCreate();
}

void Win32Window::SetMinimumSize(const Size& size) {
  if (!window_handle_) return;
  const QRect available = AvailableArea(window_handle_);
  QSize least(size.width, size.height);
  if (!available.isEmpty()) {
    const QSize frame = window_handle_->frameGeometry().size() - window_handle_->size();
    least = least.boundedTo(available.size() - frame);
  }
  window_handle_->setMinimumSize(least);
}

bool Win32Window::Show() {
  if (!window_handle_) return false;
  const bool wasVisible = window_handle_->isVisible();
  window_handle_->showNormal();
  return wasVisible;
}

void Win32Window::Destroy() {
  OnDestroy();
  if (QWidget* window = window_handle_) {
    // Outside the widget's own event handlers, so it can go at once.
    DestroyNativeWindow(window);
    window_handle_ = nullptr;
    delete window;
  }
}

QRect Win32Window::GetClientBounds() const { return window_handle_ ? window_handle_->rect() : QRect(); }

void Win32Window::SetChildContent(QWidget* content) {
  child_content_ = content;
  if (!window_handle_ || content == nullptr) return;
  content->setParent(window_handle_);
  content->setGeometry(GetClientBounds());
  content->show();  // a widget given a new parent is hidden until shown
  content->setFocus();
}

void Win32Window::SetQuitOnClose(bool quitOnClose) { quit_on_close_ = quitOnClose; }

HWND Win32Window::GetHandle() const { return window_handle_; }

void Win32Window::UpdateTheme(HWND window) {
  if (window == nullptr) return;
  // Answered from the event loop while the window still exists: the title bar follows a moment
  // later instead of the window waiting for the desktop.
  ReadAppsUseLightTheme(window, [window](std::optional<uint32_t> appsUseLightTheme) {
    if (appsUseLightTheme) SetImmersiveDarkMode(window, *appsUseLightTheme == 0);
  });
}

// A change of screen or scale needs no message: Qt moves and rescales the window itself.
LRESULT Win32Window::MessageHandler(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case engine::WM_DESTROY:
      window_handle_ = nullptr;
      Destroy();
      if (quit_on_close_) QCoreApplication::exit(0);
      return 0;
    case engine::WM_SIZE:
      if (child_content_) child_content_->setGeometry(GetClientBounds());
      return 0;
    case engine::WM_ACTIVATE:
      if (child_content_) child_content_->setFocus();
      return 0;
    case engine::WM_DWMCOLORIZATIONCOLORCHANGED:
      UpdateTheme(window);
      return 0;
  }
  return DefaultWindowProc(window, message);
}

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnDestroy() {}

LRESULT Win32Window::WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (Win32Window* owner = static_cast<HostWidget*>(window)->owner()) {
    return owner->MessageHandler(window, message, wparam, lparam);
  }
  return DefaultWindowProc(window, message);
}

LRESULT Win32Window::DefaultWindowProc(HWND window, UINT message) {
  if (message == engine::WM_CLOSE) {
    DestroyNativeWindow(window);
    // We are inside the widget's close event: it may only go once that has returned.
    window->deleteLater();
  }
  return 0;
}

void Win32Window::DestroyNativeWindow(HWND window) {
  window->hide();
  WndProc(window, engine::WM_DESTROY, 0, 0);
  static_cast<HostWidget*>(window)->Detach();
}

}  // namespace volmera_host
