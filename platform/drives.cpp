// The drive table: lettered volumes from the system's mount table, or a table
// that tests build by hand.
#include "platform/drives.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "platform/drive_probe.h"
#include "platform/text.h"

namespace platform {
namespace {

// A prefix matches the whole point or a point continuing with '/': "/tmp/x" is under "/tmp",
// "/tmpdata" is not.
bool underAny(const std::string& mountPoint, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes) {
    if (mountPoint == p ||
        (mountPoint.size() > p.size() && mountPoint.compare(0, p.size(), p) == 0 &&
         mountPoint[p.size()] == '/')) {
      return true;
    }
  }
  return false;
}

bool isNetwork(std::string_view fsType) {
  return fsType == "nfs" || fsType == "nfs4" || fsType == "cifs" || fsType == "smb3" ||
         fsType == "smbfs" || fsType == "fuse.sshfs" || fsType == "sshfs" || fsType == "9p";
}

// The share's own name: the last part of "//server/share" or "host:/path".
std::string shareName(std::string source) {
  // A lone "/" is kept. "//server/share/" gives "share" and "host:/export" gives "export", but
  // "host:/" becomes "host:" and gives an empty name.
  while (source.size() > 1 && source.back() == '/') {
    source.pop_back();
  }
  const auto slash = source.find_last_of("/:");
  return slash == std::string::npos ? source : source.substr(slash + 1);
}

}  // namespace

// Any std::exception from the probe, a filesystem_error for instance, is caught, leaving a table
// with C: alone.
DriveTable DriveTable::fromSystem() {
  try {
    return fromProbe(SystemDriveProbe());
  } catch (const std::exception&) {
    // An unreadable system record leaves the one drive every machine has.
    DriveTable table;
    table.map('C', "/");
    return table;
  }
}

DriveTable DriveTable::fromProbe(const DriveProbe& probe) {
  DriveTable table;
  // The last mount on a point hides the earlier ones.
  std::map<std::string, MountEntry> byPoint;
  std::string rootSource;
  // The map orders points by bytes, so later letters follow mount-point order, and assigning to a
  // point replaces an earlier mount on it.
  for (auto& m : probe.mounts()) {
    // If "/" appears more than once, the last mount's source is the one kept.
    if (m.point == "/")
      rootSource = m.source;
    byPoint[m.point] = std::move(m);
  }
  // A root not backed by a /dev device, an overlay for instance, gets no label.
  const bool rootIsDevice = rootSource.rfind("/dev/", 0) == 0;
  table.map('C', "/", DriveType::Fixed, rootIsDevice ? probe.volumeLabel(rootSource) : "");

  // Letters D to Z leave room for at most 23 further drives.
  char next = 'D';
  std::vector<std::string> opticalMounted;
  for (const auto& [point, m] : byPoint) {
    if (next > 'Z')
      break;
    // Bind mounts of a folder, the system's own trees and pseudo file systems get no letter.
    const bool systemTree = underAny(point, {"/proc", "/sys", "/dev", "/run", "/boot", "/snap",
                                             "/var/lib", "/etc", "/tmp"}) &&
                            !underAny(point, {"/run/media"});
    // A bind mount shows a root other than "/" and gets no letter.
    if (point == "/" || m.root != "/" || systemTree)
      continue;
    DriveType type;
    std::string label;
    if (isNetwork(m.fsType)) {
      type = DriveType::Remote;
      label = shareName(m.source);
    } else if ((m.fsType == "tmpfs" || m.fsType == "ramfs") &&
               underAny(point, {"/media", "/mnt"})) {
      type = DriveType::RamDisk;
    } else if (m.source.rfind("/dev/", 0) == 0 && m.source != rootSource &&
               m.fsType.rfind("fuse", 0) != 0) {
      const std::string disk = probe.diskOf(m.source);
      if (disk.rfind("sr", 0) == 0) {
        type = DriveType::CDRom;
        opticalMounted.push_back(disk);
      } else {
        type = probe.removable(disk) ? DriveType::Removable : DriveType::Fixed;
      }
      label = probe.volumeLabel(m.source);
    } else {
      // Mounts matching no kind are skipped without using a letter.
      continue;
    }
    table.map(next++, point, type, label);
  }

  // Optical drives without a disc: letters that are not ready.
  for (const std::string& drive : probe.opticalDrives()) {
    if (next <= 'Z' &&
        std::find(opticalMounted.begin(), opticalMounted.end(), drive) == opticalMounted.end())
      table.setNotReady(next++, DriveType::CDRom);
  }
  return table;
}

// The letter passes through upperAZ before any comparison. Trailing slashes are cut but a lone "/"
// stays; an empty root stays empty.
void DriveTable::map(char letter, std::string posixRoot, DriveType type, std::string label) {
  Drive d;
  d.letter = upperAZ(letter);
  d.type = type;
  d.root = std::move(posixRoot);
  while (d.root.size() > 1 && d.root.back() == '/') {
    d.root.pop_back();
  }
  d.label = std::move(label);
  d.ready = true;
  auto it = std::find_if(drives_.begin(), drives_.end(),
                         [&](const Drive& x) { return x.letter == d.letter; });
  // A letter already present is replaced where it stands, keeping drives_ sorted.
  if (it != drives_.end()) {
    *it = std::move(d);
    return;
  }
  // A new letter goes before the first larger one, or at the end.
  it = std::find_if(drives_.begin(), drives_.end(),
                    [&](const Drive& x) { return x.letter > d.letter; });
  drives_.insert(it, std::move(d));
}

void DriveTable::setNotReady(char letter, DriveType type) {
  // A missing letter is first added with an empty root; an existing one keeps its root while not
  // ready.
  if (find(letter) == nullptr) {
    map(letter, {}, type);
  }
  for (auto& d : drives_) {
    if (d.letter == upperAZ(letter)) {
      d.ready = false;
      d.type = type;
    }
  }
}

void DriveTable::setReady(char letter, std::string posixRoot) {
  // Type and label are copied before map, which overwrites the Drive `old` points at. Without an
  // entry the drive becomes Fixed with no label.
  const Drive* old = find(letter);
  const DriveType type = old != nullptr ? old->type : DriveType::Fixed;
  const std::string label = old != nullptr ? old->label : std::string();
  map(letter, std::move(posixRoot), type, label);
}

void DriveTable::setLabel(char letter, std::string label) {
  for (auto& d : drives_) {
    if (d.letter == upperAZ(letter)) {
      d.label = std::move(label);
    }
  }
}

// The pointer stays valid only until drives_ next changes, since inserting can move its elements.
const Drive* DriveTable::find(char letter) const {
  for (const auto& d : drives_) {
    if (d.letter == upperAZ(letter)) {
      return &d;
    }
  }
  return nullptr;
}

// With C: at "/" and D: at "/media/usb", "/media/usb/a" gives D:, while "/media/usbx" gives C:, as
// the next byte is not '/'. Drives not ready and drives with empty roots never match; with equal
// lengths the earlier letter wins.
const Drive* DriveTable::driveOf(std::string_view posixPath) const {
  const Drive* best = nullptr;
  for (const auto& d : drives_) {
    if (!d.ready || d.root.empty()) {
      continue;
    }
    const bool match =
        d.root == "/" ? (!posixPath.empty() && posixPath[0] == '/')
                      : (posixPath.compare(0, d.root.size(), d.root) == 0 &&
                         (posixPath.size() == d.root.size() || posixPath[d.root.size()] == '/'));
    if (match && (best == nullptr || d.root.size() > best->root.size())) {
      best = &d;
    }
  }
  return best;
}

}  // namespace platform
