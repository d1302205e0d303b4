// Where the junk categories' folders are on this machine, for this user, and which drive a
// call names. Every folder that comes from the environment is checked before anything below
// it can be deleted.
#pragma once

#include <optional>
#include <string>

#include "native/services/junk/junk_catalogue.h"
#include "native/services/string_utils.h"

namespace volmera_host {

// The base folders of the catalogue's locations. An empty text is a folder that is unknown:
// nothing below it is measured or cleaned (a path is never built on an empty base).
struct JunkFolders {
  std::string userTemp;
  std::string systemTemp;
  std::string cache;
  std::string config;
  std::string crashReports;
  std::string packageCache;

  // The base folder of `base`; the drive root is not among them (see JunkDrive).
  const std::string& Of(JunkBase base) const;
  // Whether the user's own folders are known (the cache and the configuration folder).
  bool HasUserFolders() const { return !cache.empty() || !config.empty(); }
};

// Reads the folders from the environment, each resolved once to its real path through
// trusted folders only (platform/trusted_folder.h); that path is what measuring and cleaning
// open, again without following any link. A folder that does not resolve so, or does not
// answer within kDriveQueryBound, is unknown:
// - home: $HOME when it is an absolute folder owned by the user, else the password database's;
// - cache and configuration: $XDG_CACHE_HOME / $XDG_CONFIG_HOME when absolute, else
//   ~/.cache and ~/.config; a folder that is not the user's is left out;
// - temp: $TMPDIR only when it is an absolute folder owned by the user that is neither the
//   home folder nor one of its ancestors, else /tmp;
// - the system's own folders (/var/tmp, /var/crash, /var/cache/apt/archives, and /tmp) below
//   $VOLMERA_SYSTEM_ROOT when that is set to an absolute folder: tests point it into their
//   fixtures so that no cleanup can reach the machine's real ones.
JunkFolders ResolveJunkFolders();

// The drive a call names, by the same rule as kStartScan: the first byte of the text,
// upper-cased; the empty text or "C" is the system drive.
struct JunkDrive {
  bool systemDrive = true;
  // The drive's root folder, resolved as the folders above are; nothing when no drive has that
  // letter or its root is not trusted (then nothing on it is measured or cleaned).
  std::optional<std::string> root;
  // The Recycle Bin root to query and empty: "" (every drive's bin) on the system drive,
  // "X:\" otherwise (which selects nothing when X is not a drive letter).
  WideString recycleRoot;
};

JunkDrive ResolveJunkDrive(const std::string& driveLetterText);

}  // namespace volmera_host
