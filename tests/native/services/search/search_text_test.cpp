/*
 * Table cases check the text helpers behind file search: how a query splits into lowercase tokens
 * with outer wildcards dropped, how an extension filter splits on its separators, where a name's
 * extension starts, and which folder names and system paths the walk leaves out.
 */
#include "native/services/search/search_text.h"

#include <gtest/gtest.h>

namespace volmera_host {
namespace {

TEST(SearchText, QueryTokens) {
  struct Case {
    std::u16string query;
    std::vector<std::u16string> tokens;
  } cases[] = {
      {u"*.log", {u".log"}},
      {u"**", {}},
      {u"  Annual\tREPORT\n2024 ", {u"annual", u"report", u"2024"}},
      {u"?a*b? a", {u"a*b", u"a"}},
      {u"ÄBC", {u"Äbc"}},  // only A to Z fold
      {u"", {}},
  };
  // Only outer wildcards go: "?a*b?" keeps its inner star as "a*b", and "**" leaves nothing.
  for (const Case& c : cases) EXPECT_EQ(ParseQueryTokens(c.query), c.tokens) << WideToUtf8(c.query);
}

TEST(SearchText, ExtensionList) {
  struct Case {
    std::u16string filter;
    std::vector<std::u16string> extensions;
  } cases[] = {
      {u".JPG; *.png|gif", {u"jpg", u"png", u"gif"}},
      {u"..txt", {u".txt"}},
      {u"*.*", {u"*"}},
      {u"a,,b ;|c", {u"a", u"b", u"c"}},
      {u".", {}},
      {u"", {}},
  };
  // One leading dot or "*." is dropped per item, so "..txt" keeps ".txt".
  for (const Case& c : cases) EXPECT_EQ(ParseExtensionList(c.filter), c.extensions) << WideToUtf8(c.filter);
}

TEST(SearchText, ExtensionsSkippedNamesAndSystemFolders) {
  EXPECT_EQ(ExtensionOf("archive.tar.gz"), "gz");
  EXPECT_EQ(ExtensionOf("photo.JPG"), "JPG");
  // A dot that opens or ends the name gives no extension.
  EXPECT_EQ(ExtensionOf(".gitignore"), "");
  EXPECT_EQ(ExtensionOf("README"), "");
  EXPECT_EQ(ExtensionOf("file."), "");
  for (const char* name : {"Node_Modules", ".git", ".GIT", "$recycle.bin", "package cache", "System Volume Information"}) {
    EXPECT_TRUE(IsSkippedSearchName(name)) << name;
  }
  for (const char* name : {"node_modules2", ".github", "git"}) EXPECT_FALSE(IsSkippedSearchName(name)) << name;
  // Paths are passed already lowercased.
  EXPECT_TRUE(IsExcludedSystemPath(ToLowerCopy(u"D:\\Windows\\WinSxS\\x")));
  EXPECT_TRUE(IsExcludedSystemPath(u"c:\\users\\me\\appdata\\local\\packages"));
  EXPECT_FALSE(IsExcludedSystemPath(u"c:\\windows\\system32"));
}

}  // namespace
}  // namespace volmera_host
