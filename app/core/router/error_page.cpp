#include "app/core/router/error_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/core/theme/app_theme.h"

namespace volmera {

ErrorPage::ErrorPage(QWidget* parent) : QWidget(parent), label_(new QLabel(this)) {
  // The path may come from anywhere: never let it be read as markup.
  label_->setTextFormat(Qt::PlainText);
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  setTextStyle(label_, TextStyle::bodyLarge);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
}

void ErrorPage::setError(const QString& error) {
  label_->setText(QStringLiteral("Page not found: ") + error);
}

QString ErrorPage::text() const { return label_->text(); }

QString noRouteError(const QString& path) {
  return QStringLiteral("no route for \"%1\"").arg(path);
}

}  // namespace volmera
