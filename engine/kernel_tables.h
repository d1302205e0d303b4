// Text of the kernel's tables (/proc/self/mountinfo, /proc/swaps), read on both sides: the
// Recycle Bin refuses the swap files the kernel uses, and the large-files list rates them as
// the system's.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Undoes the kernel's escapes: it writes space, tab, newline and backslash in names as a
// backslash and three octal digits ("\040"). Only "\000" to "\377" are escapes; any other
// backslash stays as it is.
inline std::string DecodeOctalEscapes(std::string_view field) {
  const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // The first digit is at most 3: an escape stands for one byte.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        isOctal(field[i + 2]) && isOctal(field[i + 3])) {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
      continue;
    }
    out.push_back(field[i]);
  }
  return out;
}

// The swap files listed in /proc/swaps text (names unescaped), partitions included.
inline std::vector<std::string> ParseSwapFiles(std::string_view procSwaps) {
  std::vector<std::string> files;
  std::istringstream lines{std::string(procSwaps)};
  std::string line;
  std::getline(lines, line);  // the column titles
  while (std::getline(lines, line)) {
    const size_t end = line.find_first_of(" \t");
    const std::string_view name = std::string_view(line).substr(0, end);
    if (!name.empty()) files.push_back(DecodeOctalEscapes(name));
  }
  return files;
}

}  // namespace engine
