/*
 * Stores each file-list entry as an index into a shared table of names, plus a folder flag. assign
 * either shares a listing's table or, when the listing shows under half of it, copies just its
 * rows into a table of its own. add always writes into an owned table; ownNames first turns shared
 * names into owned ones.
 */
#include "components/file_items.h"

namespace vcl {

FileItems::FileItems(std::initializer_list<std::string_view> shown) {
  for (std::string_view s : shown) {
    // "[x]" becomes the folder "x" and "[]" a folder with an empty name; a lone "[" stays a file.
    const bool folder = s.size() >= 2 && s.front() == '[' && s.back() == ']';
    add(folder ? s.substr(1, s.size() - 2) : s, folder);
  }
}

void FileItems::assign(platform::ListedRows&& listed) {
  clear();
  if (listed.names == nullptr)
    return;
  // Three rows out of ten names gives 6 < 10, so they are copied; five out of ten gives 10 < 10,
  // false, so the table is shared.
  if (listed.size() * 2 < listed.names->size()) {
    platform::FolderNames& own = ownNames();
    // The bytes are summed first, so the copy reserves its room once.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < listed.size(); ++i)
      bytes += listed.name(i).size();
    own.reserve(listed.size(), bytes);
    rows_.reserve(listed.size());
    folder_.reserve(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i)
      add(listed.name(i), (listed.attributes[i] & platform::kAttrDirectory) != 0);
    return;
  }
  names_ = std::move(listed.names);
  rows_ = std::move(listed.rows);
  folder_.reserve(rows_.size());
  for (const std::uint8_t attributes : listed.attributes)
    folder_.push_back((attributes & platform::kAttrDirectory) != 0);
}

platform::FolderNames& FileItems::ownNames() {
  // The first call copies each present entry's name in row order, so rows_ becomes 0, 1, 2, and so
  // on.
  if (own_ == nullptr) {
    auto own = std::make_shared<platform::FolderNames>();
    for (std::size_t i = 0; i < size(); ++i)
      own->add(name(i));
    for (std::size_t i = 0; i < rows_.size(); ++i)
      rows_[i] = static_cast<std::uint32_t>(i);
    names_ = own;
    own_ = std::move(own);
  }
  return *own_;
}

void FileItems::add(std::string_view name, bool folder) {
  platform::FolderNames& own = ownNames();
  own.add(name);
  rows_.push_back(static_cast<std::uint32_t>(own.size() - 1));
  folder_.push_back(folder);
}

void FileItems::clear() {
  // The room goes too: the next folder may be a small one.
  names_.reset();
  own_.reset();
  // Swapping with an empty vector frees the capacity, which clear alone keeps.
  std::vector<std::uint32_t>().swap(rows_);
  std::vector<bool>().swap(folder_);
}

std::string FileItems::operator[](std::size_t index) const {
  const std::string_view n = name(index);
  if (!folder_[index])
    return std::string(n);
  std::string shown;
  shown.reserve(n.size() + 2);
  shown += '[';
  shown += n;
  shown += ']';
  return shown;
}

bool FileItems::operator==(const std::vector<std::string>& shown) const {
  if (shown.size() != size())
    return false;
  for (std::size_t i = 0; i < size(); ++i) {
    // Entries are compared in their shown form, so a folder must appear as "[name]".
    if ((*this)[i] != shown[i])
      return false;
  }
  return true;
}

}  // namespace vcl
