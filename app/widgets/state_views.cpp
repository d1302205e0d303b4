/*
 * Builds the centred placeholders that screens show instead of content. The empty state has an
 * icon, a title, an optional message and an optional action button; the loading state has a
 * spinner above a text. Stretches above and below keep each column centred vertically.
 */
#include "app/widgets/state_views.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/widgets/buttons.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/spinner.h"
#include "app/widgets/themed_label.h"

namespace volmera {

EmptyState::EmptyState(EmptyStateContent content, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setSpacing(8);
  column->addStretch();
  column->addWidget(new IconGlyph(content.icon, 48, content.iconColor), 0, Qt::AlignHCenter);
  title_ = themedLabel(content.title, 16, QFont::DemiBold, &AppPalette::textPrimary);
  title_->setAlignment(Qt::AlignCenter);
  column->addWidget(title_, 0, Qt::AlignHCenter);
  message_ = themedLabel(content.message, 12, QFont::Normal, &AppPalette::textMuted);
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignCenter);
  column->addWidget(message_);
  // Once in the layout: a label shown without a parent would open as a window of its own.
  message_->setVisible(!content.message.isEmpty());
  // A button is made only when there is both a text and a callback; with either missing there is
  // none.
  if (!content.actionText.isEmpty() && content.onAction) {
    column->addSpacing(8);
    action_ = new PrimaryButton(content.actionText);
    // The callback is moved into the lambda, which the connection then owns.
    connect(action_, &QPushButton::clicked, this, [onAction = std::move(content.onAction)] { onAction(); });
    column->addWidget(action_, 0, Qt::AlignHCenter);
  }
  column->addStretch();
}

QString EmptyState::title() const { return title_->text(); }
QString EmptyState::message() const { return message_->text(); }

// An empty message hides the label so that it takes up no space.
void EmptyState::setMessage(const QString& message) {
  message_->setText(message);
  message_->setVisible(!message.isEmpty());
}

QPushButton* EmptyState::actionButton() const { return action_; }

LoadingState::LoadingState(const QString& text, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->addStretch();
  // The spinner turns only while it is shown, so a hidden loading state runs no timer.
  column->addWidget(new Spinner(36, &AppPalette::accent), 0, Qt::AlignHCenter);
  column->addSpacing(12);
  text_ = themedLabel(text, 14, QFont::Normal, &AppPalette::textSecondary);
  text_->setAlignment(Qt::AlignCenter);
  column->addWidget(text_, 0, Qt::AlignHCenter);
  column->addStretch();
}

QString LoadingState::text() const { return text_->text(); }
void LoadingState::setText(const QString& text) { text_->setText(text); }

}  // namespace volmera
