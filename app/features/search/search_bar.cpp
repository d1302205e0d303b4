#include "app/features/search/search_bar.h"

#include <algorithm>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

#include "app/core/theme/theme_follower.h"
#include "app/widgets/buttons.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {
namespace {

constexpr AppIcon kFilter{"tune", 0xe429};

constexpr int kActionRoom = 26;  // an icon of a field and the space round it
constexpr int kFieldPadding = 28;

// A field at least as wide as its hint with room for its icons (a clear button that comes with
// the first key among them): in a narrow window the row wraps before a field cuts what it shows.
class HintWideField final : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

  QSize minimumSizeHint() const override {
    QSize least = QLineEdit::minimumSizeHint();
    const int icons = static_cast<int>(actions().size());
    least.setWidth(std::max(least.width(),
                            fontMetrics().horizontalAdvance(placeholderText()) + icons * kActionRoom + kFieldPadding));
    return least;
  }
};

// A line edit with an icon before its text.
QLineEdit* field(const QString& hint, const AppIcon& icon) {
  auto* edit = new HintWideField;
  edit->setPlaceholderText(hint);
  auto* lead = edit->addAction(QIcon(), QLineEdit::LeadingPosition);
  followTheme(edit, [lead, icon](const AppPalette& palette) { lead->setIcon(glyphIcon(icon, palette.textMuted, 18)); });
  return edit;
}

// A button at a line edit's end that shows only while the edit holds text.
QAction* clearAction(QLineEdit* edit) {
  auto* clear = edit->addAction(QIcon(), QLineEdit::TrailingPosition);
  clear->setToolTip(QStringLiteral("Clear"));
  clear->setVisible(false);
  followTheme(edit, [clear](const AppPalette& palette) {
    clear->setIcon(glyphIcon(AppIcons::close, palette.textSecondary, 16));
  });
  QObject::connect(edit, &QLineEdit::textChanged, clear, [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
  return clear;
}

}  // namespace

SearchBar::SearchBar(const QString& folder, Actions actions, QWidget* parent) : QWidget(parent) {
  // The fields and buttons wrap onto a second line where one line would cut a field.
  WrapLayout* row = WrapLayout::flow(this, 8, 8);
  query_ = field(QStringLiteral("Search filename, keywords, or patterns (e.g. invoice 2026, *.pdf, video)..."),
                 AppIcons::search);
  query_->setObjectName("queryField");
  connect(clearAction(query_), &QAction::triggered, this, [this, search = actions.search] {
    query_->clear();
    search();
  });
  row->addWidget(query_);
  extension_ = new HintWideField;
  extension_->setObjectName("extensionField");
  extension_->setPlaceholderText(QStringLiteral("Ext (.zip, pdf)"));
  connect(clearAction(extension_), &QAction::triggered, this, [this, search = actions.search] {
    extension_->clear();
    search();
  });
  row->addWidget(extension_);
  folder_ = new HintWideField(folder);
  folder_->setObjectName("folderField");
  folder_->setPlaceholderText(QStringLiteral("Folder path (e.g. C:\\)"));
  auto* choose = folder_->addAction(QIcon(), QLineEdit::TrailingPosition);
  choose->setToolTip(QStringLiteral("Choose Folder"));
  followTheme(folder_, [choose](const AppPalette& palette) {
    choose->setIcon(glyphIcon(AppIcons::folderOpen, palette.accent, 18));
  });
  connect(choose, &QAction::triggered, this, [pick = actions.pickFolder] { pick(); });
  row->addWidget(folder_);
  filterToggle_ = new IconButton(kFilter, &AppPalette::textSecondary, QStringLiteral("Toggle Filters"), 20);
  filterToggle_->setObjectName("filterToggle");
  filterToggle_->setCheckable(true);
  connect(filterToggle_, &QAbstractButton::toggled, this, [this, toggle = actions.toggleFilters](bool shown) {
    toggle(shown);
    showFilterToggle();
  });
  row->addWidget(filterToggle_);
  searchButton_ = new PrimaryButton(QStringLiteral("Search"), AppIcons::search);
  searchButton_->setObjectName("searchButton");
  connect(searchButton_, &QPushButton::clicked, this, [search = actions.search] { search(); });
  row->addWidget(searchButton_);
  cancelButton_ = new PrimaryButton(QStringLiteral("Cancel"), AppIcons::stop, &AppPalette::danger);
  cancelButton_->setObjectName("cancelButton");
  connect(cancelButton_, &QPushButton::clicked, this, [cancel = actions.cancel] { cancel(); });
  row->addWidget(cancelButton_);
}

void SearchBar::showSearching(bool searching) {
  searchButton_->setVisible(!searching);
  cancelButton_->setVisible(searching);
}

void SearchBar::showFilterToggle() {
  const AppPalette palette = paletteFor(this);
  const bool shown = filterToggle_->isChecked();
  // Shown, the button is tinted; either way it keeps the focus outline of an icon button.
  setStyleIfChanged(filterToggle_, shown ? QString("QToolButton { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                               .arg(cssColor(palette.accentSubtle), cssColor(palette.accent))
                                         : QString());
  filterToggle_->setIcon(glyphIcon(kFilter, shown ? palette.accent : palette.textSecondary, 20));
}

}  // namespace volmera
