#include "app/widgets/section_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/core/theme/app_fonts.h"
#include "app/widgets/header_titles.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/themed_label.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {

SectionHeader::SectionHeader(const SectionHeaderContent& content, QWidget* parent)
    : QWidget(parent), trailing_(content.trailing) {
  const bool twoLines = !content.subtitle.isEmpty();
  // The trailing widget goes under the title when there is no room beside it.
  WrapLayout* flow = WrapLayout::flow(this, 12, 8);
  title_ = themedLabel(content.title, 16, QFont::Bold, &AppPalette::textPrimary);
  if (twoLines) {
    // A subtitle may be long; it gives way to the trailing widget rather than pushing it out.
    subtitle_ = new ElidedLabel;
    subtitle_->setFont(uiFont(13, QFont::Normal));
    subtitle_->setColor(&AppPalette::textSecondary);
    subtitle_->setText(content.subtitle);
  }
  flow->addWidget(new HeaderTitles(
      {.mark = content.icon ? new IconGlyph(*content.icon, twoLines ? 24 : 20, content.iconColor) : nullptr,
       .markSpacing = twoLines ? 12 : 8,
       .title = title_,
       .subtitle = subtitle_}));
  if (trailing_) flow->addWidget(trailing_);
}

QString SectionHeader::title() const { return title_->text(); }
void SectionHeader::setTitle(const QString& title) { title_->setText(title); }
QString SectionHeader::subtitle() const { return subtitle_ ? subtitle_->text() : QString(); }

}  // namespace volmera
