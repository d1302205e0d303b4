// A text on a list row that can be made only when it is first read, most often when the row is
// painted: a date or a size on each of thousands of rows then costs nothing until the row is
// seen, and nothing again afterwards, since the made text stays with the row. Two texts are
// equal when they are made the same way from the same values, so a refresh that changes
// nothing makes nothing again.
//
// UI thread only (the made text is kept on first read).
#pragma once

#include <cstdint>

#include <QString>

namespace volmera {

class RowText {
 public:
  // Makes the text from a number and a text (a size from its bytes, "Modified: " and a date from
  // the seconds). Never empty: a text still to be made counts as not empty.
  using Maker = QString (*)(int64_t number, const QString& text);

  RowText() = default;
  RowText(QString text) : text_(std::move(text)) {}  // NOLINT: a ready text reads as a text
  RowText(const char* text) : text_(QString::fromUtf8(text)) {}  // NOLINT
  // A text `make(number, text)` makes when it is first read.
  static RowText later(Maker make, int64_t number, QString text = {});

  const QString& text() const;
  operator const QString&() const { return text(); }  // NOLINT: reads as the text it holds
  bool isEmpty() const { return make_ == nullptr && text_.isEmpty(); }

  bool operator==(const RowText& other) const;
  friend bool operator==(const RowText& a, const QString& b) { return a.text() == b; }
  friend bool operator==(const RowText& a, const char* b) { return a.text() == QLatin1StringView(b); }

 private:
  mutable QString text_;  // the text, once made
  mutable bool made_ = true;
  Maker make_ = nullptr;
  int64_t number_ = 0;
  QString argument_;
};

}  // namespace volmera
