// A scan event over any bytes, as the scan feed takes it: read straight from its encoding when
// it has the scanner's shape, else decoded whole and read from its map. A batch the direct read
// takes must decode whole too and give the very same tree; whatever is read merges into a tree
// whose figures can be asked for.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/features/storage/scan_intake.h"
#include "engine/standard_codec.h"

namespace {

using volmera::FileNode;
using volmera::ScanIntake;
using volmera::ScanTree;

const std::string kRootKey = "c:\\";

// Every path the event names, and the folder of each.
std::set<std::string> PathsOf(const engine::EncodableMap& event) {
  std::set<std::string> paths{"C:\\"};
  const engine::EncodableValue* entries = event.Find("entries");
  const auto* list = entries ? entries->As<engine::EncodableList>() : nullptr;
  if (list == nullptr) return paths;
  for (const engine::EncodableValue& entry : *list) {
    const auto* map = entry.As<engine::EncodableMap>();
    const std::string* path = map ? volmera::scan_fields::text(*map, "path") : nullptr;
    if (path == nullptr) continue;
    paths.insert(*path);
    const size_t cut = path->rfind('\\');
    if (cut != std::string::npos) paths.insert(path->substr(0, cut + 1)), paths.insert(path->substr(0, cut));
  }
  return paths;
}

void Describe(const std::vector<FileNode>& nodes, std::vector<std::string>& rows) {
  for (const FileNode& n : nodes) {
    rows.push_back(n.path.toStdString() + "|" + n.name.toStdString() + "|" + n.extension.toStdString() + "|" +
                   std::to_string(n.sizeBytes) + "|" + (n.isDirectory ? "d" : "f") + "|" +
                   (n.modifiedTime ? std::to_string(n.modifiedTime->toMSecsSinceEpoch()) : "-"));
  }
}

// The tree the batch makes, as rows: the items of every path the event names, each folder's
// count and total, the largest files, and what each batch said at its end.
std::vector<std::string> Merged(ScanIntake::Batch batch, const std::set<std::string>& paths) {
  ScanIntake intake;
  intake.add(std::move(batch));
  ScanTree tree;
  std::vector<std::string> rows;
  const auto number = [](const std::optional<int64_t>& n) { return n ? std::to_string(*n) : std::string("-"); };
  intake.merge(tree, 1 << 20, std::chrono::steady_clock::duration::max(), [&](const ScanIntake::BatchEnd& end) {
    rows.push_back("end|" + number(end.filesScanned) + "|" + number(end.foldersScanned) + "|" +
                   number(end.totalBytes) + "|" + (end.rootUnreadable ? "unreadable" : "readable"));
  });
  for (const std::string& path : paths) {
    Describe(tree.childrenOf(path), rows);
    const volmera::FolderItems items = tree.largestChildren(path, 8);
    rows.push_back("items|" + std::to_string(items.count) + "|" + std::to_string(items.totalBytes));
    Describe(items.largest, rows);
  }
  Describe(tree.largestFiles(tree.largestFileCount()), rows);
  rows.push_back("nodes|" + std::to_string(tree.nodeCount()));
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  std::optional<ScanIntake::Batch> direct = ScanIntake::readEncoded(bytes, kRootKey);
  const engine::Decoded<engine::EncodableValue> decoded = engine::DecodeValue(bytes);
  const auto* event = decoded ? decoded.value->As<engine::EncodableMap>() : nullptr;
  if (event == nullptr) {
    if (direct) std::abort();  // read straight, yet no event at all
    return 0;
  }
  std::optional<ScanIntake::Batch> whole = ScanIntake::read(*event, kRootKey);
  const std::set<std::string> paths = PathsOf(*event);
  if (direct) {
    if (!whole) std::abort();
    if (Merged(std::move(*direct), paths) != Merged(std::move(*whole), paths)) std::abort();
  } else if (whole) {
    Merged(std::move(*whole), paths);
  }
  return 0;
}
