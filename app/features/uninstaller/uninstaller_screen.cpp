/*
 * Builds the uninstaller screen and keeps it in step with the notifier's state. The constructor
 * wires the search field, the reload button and the list's callbacks to the notifier, shows the
 * current state, then watches for later ones. showState rebuilds the rows only when the program
 * list itself changed; on every state it picks the filtered subset by index from the cached rows.
 * This keeps listed_ and listedRows_ aligned index by index. Row actions find their program again
 * through the row's key and shownIndices_.
 */
#include "app/features/file_tools/show_in_file_manager.h"
#include "app/features/uninstaller/uninstaller_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/state/provider_scope.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/theme/app_palette.h"
#include "app/core/theme/theme_follower.h"
#include "app/features/uninstaller/app_card_list.h"
#include "app/widgets/card.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/screen_band.h"
#include "app/widgets/state_views.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"

namespace volmera {
namespace {

// These values are page indices in body_, so the constructor must add the pages in this order.
enum Body { kLoading = 0, kEmpty = 1, kList = 2 };

// The uninstall string identifies a program; the display name stands in when it is empty.
QString baseKey(const InstalledApp& app) {
  return app.uninstallString.isEmpty() ? app.displayName : app.uninstallString;
}

QString detailLine(const InstalledApp& app) {
  QStringList parts;
  if (!app.publisher.isEmpty()) parts << app.publisher;
  if (!app.installDate.isEmpty()) parts << QStringLiteral("Installed: ") + app.installDate;
  // Empty parts are left out, so a program with no publisher and no date gets an empty subtitle.
  return parts.join(QStringLiteral("  \u2022  "));
}

}  // namespace

QString uninstallerSummary(const std::vector<InstalledApp>& shown) {
  int64_t bytes = 0;
  for (const InstalledApp& app : shown) {
    // Sizes come from outside: a wild one must not wrap the total round.
    if (app.estimatedSizeBytes > 0) bytes = app.estimatedSizeBytes > INT64_MAX - bytes ? INT64_MAX : bytes + app.estimatedSizeBytes;
  }
  return QString::number(shown.size()) + QStringLiteral(" programs installed (") + toReadableFileSize(bytes) +
         QStringLiteral(" estimated)");
}

std::vector<ListRow> uninstallerRows(const std::vector<InstalledApp>& shown) {
  std::vector<ListRow> rows;
  rows.reserve(shown.size());
  QHash<QString, int> seen;
  for (const InstalledApp& app : shown) {
    ListRow row;
    row.key = baseKey(app);
    // seen[key]++ yields the count before this copy. The first "X" keeps "X", the second becomes
    // "X\n#2", the third "X\n#3", so each row has its own key for lookups.
    if (const int copies = seen[row.key]++; copies > 0) row.key += QStringLiteral("\n#") + QString::number(copies + 1);
    row.icon = AppIcons::apps;
    // The colour is given as a member pointer into the palette, not as a colour value.
    row.iconColor = &AppPalette::accent;
    row.title = app.displayName;
    row.subtitle = detailLine(app);
    if (!app.displayVersion.isEmpty()) row.badge = RowBadge{QStringLiteral("v") + app.displayVersion, &AppPalette::textSecondary};
    // A zero or unknown size shows no trailing text.
    if (app.estimatedSizeBytes > 0) row.trailing = toReadableFileSize(app.estimatedSizeBytes);
    rows.push_back(std::move(row));
  }
  return rows;
}

UninstallerScreen::UninstallerScreen(ProviderScope& scope, QWidget* parent) : QWidget(parent), scope_(scope) {
  // The notifier is shared with the provider; the first read creates it, which starts its first
  // load.
  uninstaller_ = scope_.read(uninstallerProvider);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* band = new ScreenBand(AppIcons::apps, QStringLiteral("Applications & Uninstaller"));
  summary_ = band->status();

  search_ = new QLineEdit;
  search_->setPlaceholderText(QStringLiteral("Search applications..."));
  search_->setClearButtonEnabled(true);
  search_->setFont(uiFont(13, QFont::Normal));
  search_->setFixedWidth(280);
  // A screen opened again shows the query its list is still filtered by.
  search_->setText(uninstaller_->state().query);
  QAction* searchIcon = search_->addAction(QIcon(), QLineEdit::LeadingPosition);
  // The style and the icon colour are reapplied from the palette on each theme change.
  followTheme(search_, [this, searchIcon](const AppPalette& palette) {
    styleTextField(search_, palette, 7);
    searchIcon->setIcon(glyphIcon(AppIcons::search, palette.textMuted, 16));
  });
  // The lambda captures the notifier by shared pointer; `this` as the context object ends the
  // connection when the screen is destroyed.
  connect(search_, &QLineEdit::textChanged, this, [uninstaller = uninstaller_](const QString& text) {
    uninstaller->setQuery(text);
  });
  band->addControl(search_);
  reload_ = new IconButton(AppIcons::refresh, &AppPalette::textSecondary, QStringLiteral("Reload Installed Apps"));
  // Reload does not wait for the load; showState disables the button while isLoading holds.
  connect(reload_, &QAbstractButton::clicked, this, [uninstaller = uninstaller_] { uninstaller->loadApps(); });
  band->addControl(reload_);
  column->addWidget(band);

  body_ = new QStackedWidget;
  body_->addWidget(new LoadingState(QStringLiteral("Reading Windows Registry for installed applications...")));
  body_->addWidget(new EmptyState({.icon = AppIcons::apps, .title = QStringLiteral("No applications found")}));
  auto* page = new QWidget;
  auto* pageColumn = new QVBoxLayout(page);
  pageColumn->setContentsMargins(24, 20, 24, 24);
  auto* card = new Card(QStringLiteral("programsCard"));
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(6, 6, 6, 6);
  list_ = new AppCardListView;
  // The row's current position is found by key in the view's model and then mapped through
  // shownIndices_; a key no longer shown is ignored.
  list_->onUninstall = liveness_.bind([this](const ListRow& row) {
    const int at = list_->rowModel().indexOfKey(row.key);
    if (at >= 0) confirmUninstall(appOfRow(at));
  });
  list_->onOpenFolder = liveness_.bind([this](const ListRow& row) {
    const int at = list_->rowModel().indexOfKey(row.key);
    if (at >= 0) openInstallLocation(appOfRow(at));
  });
  cardColumn->addWidget(list_);
  pageColumn->addWidget(card, 1);
  body_->addWidget(page);
  column->addWidget(body_, 1);

  // The state is shown once before watching, so the screen is complete before any change
  // notification arrives.
  showState(uninstaller_->state());
  watch_ = scope_.watch(uninstallerProvider, liveness_.bind([this](const UninstallerState& state) { showState(state); }));
}

UninstallerScreen::~UninstallerScreen() = default;

void UninstallerScreen::showState(const UninstallerState& state) {
  // This compares every program. A query change alone leaves the list equal and reuses the cached
  // rows and keys.
  if (state.apps != listed_) {
    listed_ = state.apps;
    listedRows_ = uninstallerRows(listed_);
    keysWithFolder_.clear();
    for (size_t i = 0; i < listed_.size(); ++i) {
      // Keys come from listedRows_, so duplicate programs with a folder each contribute their own
      // suffixed key.
      if (!listed_[i].installLocation.isEmpty()) keysWithFolder_.insert(listedRows_[i].key);
    }
  }
  // The indices point into state.apps, which equals listed_ after the sync above, so they index
  // the cached vectors.
  shownIndices_ = state.filteredIndices();
  std::vector<InstalledApp> shown;
  std::vector<ListRow> rows;
  shown.reserve(shownIndices_.size());
  rows.reserve(shownIndices_.size());
  for (const size_t index : shownIndices_) {
    shown.push_back(listed_[index]);
    rows.push_back(listedRows_[index]);
  }
  summary_->setText(uninstallerSummary(shown));
  reload_->setEnabled(!state.isLoading);
  // Loading takes precedence over emptiness: a reload shows the loading page even when nothing
  // matches.
  body_->setCurrentIndex(state.isLoading ? kLoading : shown.empty() ? kEmpty : kList);
  list_->setRows(std::move(rows), keysWithFolder_);
}

ConfirmDialog* UninstallerScreen::confirmUninstall(const InstalledApp& app) {
  // The dialog is parented to the screen and returned still open. The accept handler captures the
  // notifier and a copy of the program, so the launch does not depend on the row or the screen
  // afterwards.
  auto* dialog = new ConfirmDialog(
      this, ConfirmDialogContent{
                .icon = AppIcons::deleteIcon,
                .title = QStringLiteral("Uninstall ") + app.displayName + QStringLiteral("?"),
                .message = QStringLiteral("Volmera will launch the official uninstaller for \"") + app.displayName +
                           QStringLiteral("\".\n\nFollow the on-screen prompts from the publisher to complete the "
                                          "uninstallation."),
                .confirmText = QStringLiteral("Launch Uninstaller"),
                .confirmColor = &AppPalette::accent,
            });
  // The launch's answer is neither shown nor awaited: the uninstaller runs on its own.
  connect(dialog, &ModalOverlay::accepted, this, [uninstaller = uninstaller_, app] { uninstaller->launchUninstaller(app); });
  dialog->open();
  return dialog;
}

void UninstallerScreen::openInstallLocation(const InstalledApp& app) {
  // The folder exactly as the native side sent it.
  showInFileManager(this, app.installLocation);
}

QString UninstallerScreen::summary() const { return summary_->text(); }

// Any index other than loading or empty reports "list".
QString UninstallerScreen::bodyName() const {
  switch (body_->currentIndex()) {
    case kLoading:
      return QStringLiteral("loading");
    case kEmpty:
      return QStringLiteral("empty");
    default:
      return QStringLiteral("list");
  }
}

}  // namespace volmera
