#include "native/services/string_utils.h"

#include <gtest/gtest.h>

namespace volmera_host {
namespace {

TEST(NormalizeWindowsPath, SeparatorsAsTheCasesShow) {
  struct Case {
    std::u16string input;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"C:/Users//me/", u"C:\\Users\\me\\"},              // slashes turned, doubles shrunk, trailing kept
      {u"//server//share", u"\\\\server\\share"},          // the network prefix survives
      {u"\\\\\\x", u"\\\\x"},                              // three leading separators keep two
      {u"a//b", u"a\\b"},                                  // position 1 kept, position 2 dropped
      {u"/", u"\\"},
      {u"", u""},
      {u"C:\\a\\\\\\b", u"C:\\a\\b"},                      // a long run shrinks to one
      {u"C:\\ä\\🙂", u"C:\\ä\\🙂"},                         // other units untouched
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizeWindowsPath(c.input), c.expected) << WideToUtf8(c.input);
  }
}

TEST(FileTimeToUnixSeconds, TicksSince1601BecomeSecondsSince1970) {
  struct Case {
    uint64_t ticks;
    int64_t seconds;
  };
  const Case cases[] = {
      {116'444'736'000'000'000ull, 0},
      {116'444'736'009'999'999ull, 0},  // the fraction is dropped
      {116'444'736'010'000'000ull, 1},
      {0, -11'644'473'600},
      {133'485'408'000'000'000ull, 1'704'067'200},  // 2024-01-01
  };
  for (const Case& c : cases) {
    const FileTime time{static_cast<uint32_t>(c.ticks), static_cast<uint32_t>(c.ticks >> 32)};
    EXPECT_EQ(FileTimeToUnixSeconds(time), c.seconds) << c.ticks;
  }
}

TEST(TextConversion, ValidTextSurvivesBothWays) {
  const std::string texts[] = {"", "plain", "Grüße", "日本語", "🙂 and 𝄞 outside the basic plane"};
  for (const std::string& text : texts) {
    EXPECT_EQ(WideToUtf8(Utf8ToWide(text)), text);
  }
  EXPECT_EQ(Utf8ToWide("🙂"), std::u16string(u"\xD83D\xDE42"));
}

TEST(TextConversion, MalformedInputIsReplacedNotDropped) {
  struct Case {
    std::string utf8;
    std::u16string wide;
  };
  const Case cases[] = {
      {"a\xFF" "b", u"a\xFFFD" "b"},
      {"\xC0\xAF", u"\xFFFD\xFFFD"},          // an overlong "/" must not come out as "/"
      {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},  // a surrogate written in UTF-8
      {"\xE2\x82", u"\xFFFD\xFFFD"},           // cut short
      {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
  }
  EXPECT_EQ(WideToUtf8(u"x\xD800y"), "x\xEF\xBF\xBDy");  // an unpaired high surrogate
  EXPECT_EQ(WideToUtf8(u"\xDC00"), "\xEF\xBF\xBD");      // a lone low surrogate
}

}  // namespace
}  // namespace volmera_host
