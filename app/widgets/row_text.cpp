/*
 * Row texts made on demand: `later` stores a maker and its values, `text` runs the maker once on
 * first read, and two texts made later compare by maker and values.
 */
#include "app/widgets/row_text.h"

namespace volmera {

RowText RowText::later(Maker make, int64_t number, QString text) {
  RowText later;
  later.made_ = false;
  later.make_ = make;
  later.number_ = number;
  later.argument_ = std::move(text);
  return later;
}

const QString& RowText::text() const {
  if (!made_) {
    text_ = make_(number_, argument_);
    made_ = true;
  }
  return text_;
}

bool RowText::operator==(const RowText& other) const {
  if (make_ != nullptr && other.make_ != nullptr) {
    return make_ == other.make_ && number_ == other.number_ && argument_ == other.argument_;
  }
  // Otherwise the texts are compared, which makes any that are still to be made.
  return text() == other.text();
}

}  // namespace volmera
