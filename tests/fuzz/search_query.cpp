// The search's texts over any input: the query's words and the extension filter are parsed from
// what the user typed (as UTF-8, as the channel carries it), and the path and name tests take
// any text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "native/services/search/search_text.h"
#include "native/services/string_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const volmera_host::WideString wide = volmera_host::Utf8ToWide(text);
  for (const volmera_host::WideString& token : volmera_host::ParseQueryTokens(wide)) {
    // Words are lower-case, not empty, and neither begin nor end with a wildcard.
    if (token.empty() || token.front() == u'*' || token.back() == u'*' || token.front() == u'?' ||
        token.back() == u'?' || token != volmera_host::ToLowerCopy(token)) {
      std::abort();
    }
  }
  for (const volmera_host::WideString& extension : volmera_host::ParseExtensionList(wide)) {
    if (extension != volmera_host::ToLowerCopy(extension)) std::abort();
  }
  volmera_host::IsExcludedSystemPath(volmera_host::ToLowerCopy(wide));
  volmera_host::NormalizeWindowsPath(wide);
  volmera_host::CollapseSeparators(wide);
  volmera_host::WideToUtf8(wide);
  volmera_host::ToLowerCopy(text);
  const std::string_view extension = volmera_host::ExtensionOf(text);
  if (extension.size() >= text.size() && !text.empty()) std::abort();
  volmera_host::IsSkippedSearchName(text);
  return 0;
}
