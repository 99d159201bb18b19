// The drive table: lettered volumes from the system's mount table, or a table
// that tests build by hand.
#include "platform/drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace platform {
namespace {

char upper(char letter) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

// Mount table fields escape space, tab, newline and backslash as \ooo.
std::string unescapeOctal(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(s[i + 2])) &&
        std::isdigit(static_cast<unsigned char>(s[i + 3]))) {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// By-label links escape unusual bytes as \xHH.
std::string unescapeHex(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string readFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Device path (resolved) -> volume label.
std::map<std::string, std::string> labelsByDevice() {
  std::map<std::string, std::string> labels;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/disk/by-label", ec)) {
    std::error_code ec2;
    const auto device = std::filesystem::canonical(entry.path(), ec2);
    if (!ec2) {
      labels[device.string()] = unescapeHex(entry.path().filename().string());
    }
  }
  return labels;
}

// The whole disk of a partition's kernel name: sdb1 -> sdb, nvme0n1p2 -> nvme0n1.
std::string diskOf(const std::string& kernelName) {
  std::error_code ec;
  if (std::filesystem::exists("/sys/block/" + kernelName, ec)) {
    return kernelName;
  }
  std::string base = kernelName;
  while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back()))) {
    base.pop_back();
  }
  if (!base.empty() && base.back() == 'p' &&
      std::filesystem::exists("/sys/block/" + base.substr(0, base.size() - 1), ec)) {
    base.pop_back();
  }
  return base;
}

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
  while (source.size() > 1 && source.back() == '/') {
    source.pop_back();
  }
  const auto slash = source.find_last_of("/:");
  return slash == std::string::npos ? source : source.substr(slash + 1);
}

struct Mount {
  std::string point;
  std::string fsType;
  std::string source;
  std::string root;
};

std::vector<Mount> parseMountInfo(std::string_view text) {
  std::vector<Mount> mounts;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    std::string word;
    while (fields >> word) {
      f.push_back(word);
    }
    const auto dash = std::find(f.begin(), f.end(), "-");
    if (f.size() < 5 || dash == f.end() || f.end() - dash < 3) {
      continue;
    }
    Mount m;
    m.root = unescapeOctal(f[3]);
    m.point = unescapeOctal(f[4]);
    m.fsType = *(dash + 1);
    m.source = unescapeOctal(*(dash + 2));
    mounts.push_back(std::move(m));
  }
  return mounts;
}

}  // namespace

DriveTable DriveTable::fromSystem() {
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  try {
    return fromMountInfo(text.str());
  } catch (const std::exception&) {
    // An unreadable system record leaves the one drive every machine has.
    DriveTable table;
    table.map('C', "/");
    return table;
  }
}

DriveTable DriveTable::fromMountInfo(std::string_view mountinfo) {
  DriveTable table;
  const auto labels = labelsByDevice();
  auto labelOf = [&](const std::string& source) {
    std::error_code ec;
    const auto device = std::filesystem::canonical(source, ec);
    const auto it = labels.find(ec ? source : device.string());
    return it == labels.end() ? std::string() : it->second;
  };

  // The last mount on a point hides the earlier ones.
  std::map<std::string, Mount> byPoint;
  std::string rootSource;
  for (auto& m : parseMountInfo(mountinfo)) {
    if (m.point == "/") {
      rootSource = m.source;
    }
    byPoint[m.point] = std::move(m);
  }
  table.map('C', "/", DriveType::Fixed, labelOf(rootSource));

  char next = 'D';
  std::vector<std::string> opticalMounted;
  for (const auto& [point, m] : byPoint) {
    if (next > 'Z') {
      break;
    }
    // Bind mounts of a folder, the system's own trees and pseudo file systems get no letter.
    const bool systemTree = underAny(point, {"/proc", "/sys", "/dev", "/run", "/boot", "/snap",
                                             "/var/lib", "/etc", "/tmp"}) &&
                            !underAny(point, {"/run/media"});
    if (point == "/" || m.root != "/" || systemTree) {
      continue;
    }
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
      std::error_code ec;
      const auto device = std::filesystem::canonical(m.source, ec);
      const std::string kernel =
          (ec ? std::filesystem::path(m.source) : device).filename().string();
      const std::string disk = diskOf(kernel);
      if (disk.rfind("sr", 0) == 0) {
        type = DriveType::CDRom;
        opticalMounted.push_back(disk);
      } else if (readFirstLine("/sys/block/" + disk + "/removable") == "1") {
        type = DriveType::Removable;
      } else {
        type = DriveType::Fixed;
      }
      label = labelOf(m.source);
    } else {
      continue;
    }
    table.map(next++, point, type, label);
  }

  // Optical drives without a disc: letters that are not ready.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/block", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("sr", 0) == 0 && next <= 'Z' &&
        std::find(opticalMounted.begin(), opticalMounted.end(), name) == opticalMounted.end()) {
      table.setNotReady(next++, DriveType::CDRom);
    }
  }
  return table;
}

void DriveTable::map(char letter, std::string posixRoot, DriveType type, std::string label) {
  Drive d;
  d.letter = upper(letter);
  d.type = type;
  d.root = std::move(posixRoot);
  while (d.root.size() > 1 && d.root.back() == '/') {
    d.root.pop_back();
  }
  d.label = std::move(label);
  d.ready = true;
  auto it = std::find_if(drives_.begin(), drives_.end(),
                         [&](const Drive& x) { return x.letter == d.letter; });
  if (it != drives_.end()) {
    *it = std::move(d);
    return;
  }
  it = std::find_if(drives_.begin(), drives_.end(),
                    [&](const Drive& x) { return x.letter > d.letter; });
  drives_.insert(it, std::move(d));
}

void DriveTable::setNotReady(char letter, DriveType type) {
  if (find(letter) == nullptr) {
    map(letter, {}, type);
  }
  for (auto& d : drives_) {
    if (d.letter == upper(letter)) {
      d.ready = false;
      d.type = type;
    }
  }
}

void DriveTable::setReady(char letter, std::string posixRoot) {
  const Drive* old = find(letter);
  const DriveType type = old != nullptr ? old->type : DriveType::Fixed;
  const std::string label = old != nullptr ? old->label : std::string();
  map(letter, std::move(posixRoot), type, label);
}

void DriveTable::setLabel(char letter, std::string label) {
  for (auto& d : drives_) {
    if (d.letter == upper(letter)) {
      d.label = std::move(label);
    }
  }
}

const Drive* DriveTable::find(char letter) const {
  for (const auto& d : drives_) {
    if (d.letter == upper(letter)) {
      return &d;
    }
  }
  return nullptr;
}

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
