// The package database over any text: the dpkg status file, desktop entries and AppStream
// metadata are parsed, and a status file read in a fixture system lists its programs (each with
// a menu entry) with their figures, whatever sizes and names it claims.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "native/services/programs/installed_programs.h"
#include "native/services/programs/package_database.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

void ListFromStatus(const std::string& status) {
  const std::filesystem::path& root = volmera_fuzz::FreshFolder();
  volmera_fuzz::WriteFile(root / "var/lib/dpkg/status", status);
  for (const volmera_host::DpkgPackage& package : volmera_host::ParseDpkgStatus(status)) {
    if (!package.HasValidName()) continue;
    const std::string entry = "/usr/share/applications/" + package.name + ".desktop";
    volmera_fuzz::WriteFile(root / ("var/lib/dpkg/info/" + package.QualifiedName() + ".list"), entry + "\n");
    volmera_fuzz::WriteFile(root / entry.substr(1), "[Desktop Entry]\nType=Application\nName=" + package.name + "\n");
  }
  const volmera_host::ProgramSources sources{.root = root.string(), .userFlatpak = "", .flatpakPresent = false};
  for (const volmera_host::InstalledProgram& program : volmera_host::ListInstalledPrograms(sources)) {
    if (program.estimatedSizeBytes < 0) std::abort();
    volmera_host::ToAppMap(program);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint8_t kind = input.ConsumeIntegral<uint8_t>();
  const std::string text = input.ConsumeRemainingBytesAsString();
  switch (kind % 4) {
    case 0:
      for (const volmera_host::DpkgPackage& package : volmera_host::ParseDpkgStatus(text)) {
        // A listed name becomes a word of a removal command: never one that reads as an option.
        if (package.HasValidName() && package.QualifiedName().starts_with('-')) std::abort();
        if (package.installedKilobytes < 0) std::abort();
      }
      break;
    case 1:
      volmera_host::ParseDesktopEntry(text);
      break;
    case 2:
      volmera_host::ParseAppStream(text);
      break;
    case 3:
      ListFromStatus(text);
      break;
  }
  return 0;
}
