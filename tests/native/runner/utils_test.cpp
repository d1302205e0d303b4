#include "native/runner/utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace volmera_host {
namespace {

TEST(CollectCommandLineArgs, KeepsOneElementPerArgumentWithoutTheProgramName) {
  const char* argv[] = {"volmera_app", "x", "a b", "", "\xFF", "-style", "fusion", nullptr};
  EXPECT_EQ(CollectCommandLineArgs(7, argv),
            (std::vector<std::string>{"x", "a b", "", "", "-style", "fusion"}));
  EXPECT_TRUE(CollectCommandLineArgs(1, argv).empty());
}

TEST(CommandLineArgToUtf8, PassesValidTextAndEmptiesInvalidText) {
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 units
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"plain", "plain"},
      {"r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC", "r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC"},
      {smile, smile},
      {"a\xFF", ""},                // not UTF-8 at all
      {"\xC3", ""},                 // truncated sequence
      {"\xC0\xAF", ""},             // overlong "/"
      {"\xED\xA0\x80", ""},         // an encoded surrogate
      {"\xF4\x90\x80\x80", ""},     // past U+10FFFF
      {"ok\xE2\x82", ""},           // truncated at the end
      {std::string(40000, 'a'), std::string(32767, 'a')},   // cut after 32767 units
      {std::string(32765, 'a') + smile, std::string(32765, 'a') + smile},  // exactly 32767 units
      {std::string(32766, 'a') + smile, ""},  // the cut would split the surrogate pair
      {std::string(32767, 'a') + "\xFF", std::string(32767, 'a')},  // what lies past the cut is not read
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(CommandLineArgToUtf8(input.c_str()), expected) << "input of " << input.size() << " bytes";
  }
  EXPECT_EQ(CommandLineArgToUtf8(nullptr), "");
}

}  // namespace
}  // namespace volmera_host
