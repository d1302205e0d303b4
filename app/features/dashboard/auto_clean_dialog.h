// The one-click auto clean of one drive in a dialog inside the window: it starts the run once it
// is shown, follows its steps with a turning ring and a progress bar, and ends on one of the
// outcomes (cleaned, already clean, files in use, no answer in time, failed). Closing it at any
// time leaves the run going; a run whose dialog is gone shows nothing and reloads nothing.
#pragma once

#include <optional>

#include <QAbstractAnimation>
#include <QPointer>
#include <QString>

#include "app/core/state/liveness.h"
#include "app/models/drive_info.h"
#include "app/services/auto_clean_service.h"
#include "app/widgets/modal_overlay.h"

class QLabel;
class QProgressBar;
class QAbstractButton;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace volmera {

class AppRouter;
class ProviderScope;

class AutoCleanDialog : public ModalOverlay {
  Q_OBJECT
 public:
  // Which body the dialog shows.
  enum class Body { progress, success, alreadyClean, filesInUse, timedOut, error };

  // Opens the dialog for `drive` over `anchor`'s window and starts the run.
  static AutoCleanDialog* show(QWidget* anchor, const DriveInfo& drive, ProviderScope& scope, AppRouter& router);

  Body body() const { return body_; }
  QString currentMessage() const { return currentMessage_; }
  AutoCleanStep currentStep() const { return currentStep_; }
  const std::optional<AutoCleanResult>& result() const { return result_; }
  const std::optional<QString>& errorText() const { return errorText_; }
  // The texts the dialog shows now, top to bottom, for tests.
  QStringList visibleTexts() const;
  QAbstractButton* closeButton() const { return close_; }
  QPushButton* doneButton() const { return done_; }
  QPushButton* activityButton() const { return activity_; }

 private:
  AutoCleanDialog(QWidget* anchor, const DriveInfo& drive, ProviderScope& scope, AppRouter& router);

  void run();
  void onProgress(AutoCleanStep step, const QString& message);
  void finish(const AutoCleanResult& result);
  void fail(const QString& text);
  void showBody(Body body);
  QWidget* buildProgressBody();
  QWidget* buildEndBody(Body body);

  DriveInfo drive_;
  ProviderScope& scope_;
  AppRouter& router_;
  Body body_ = Body::progress;
  AutoCleanStep currentStep_ = AutoCleanStep::initializing;
  QString currentMessage_ = QStringLiteral("Preparing auto-clean scan…");
  std::optional<AutoCleanResult> result_;
  std::optional<QString> errorText_;

  QStackedWidget* bodies_ = nullptr;
  QPointer<QAbstractAnimation> bodyFade_;  // while the body changes
  QLabel* message_ = nullptr;
  QLabel* stepLabel_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QWidget* footer_ = nullptr;
  QAbstractButton* close_ = nullptr;
  QPushButton* done_ = nullptr;
  QPushButton* activity_ = nullptr;
  Liveness liveness_;
};

}  // namespace volmera
