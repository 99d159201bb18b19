// The entries of a file list, kept compactly: a folder of a million files is
// listed by several lists at once, and a std::string per entry costs three
// times the name itself. The names stay in the folder's read, which every
// list of it shares; a list keeps where its entries are in it. Each entry
// reads as the list shows it: the name as the folder holds it, a folder's in
// brackets ("[name]").
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filesystem.h"

namespace vcl {

class FileItems {
 public:
  FileItems() = default;
  // Every name as the list shows it, in order.
  FileItems(std::initializer_list<std::string_view> shown);

  // The entries of a listing, in its order. A listing that shows less than
  // half of its read's names keeps its own copy of them, so that a few
  // entries never hold a large folder's names.
  void assign(platform::ListedRows&& listed);
  void add(std::string_view name, bool folder);
  void clear();

  std::size_t size() const { return folder_.size(); }
  bool empty() const { return folder_.empty(); }
  // The entry as shown: "[name]" for a folder.
  std::string operator[](std::size_t index) const;
  // The name alone, and whether the entry is a folder.
  std::string_view name(std::size_t index) const { return (*names_)[rows_[index]]; }
  bool folder(std::size_t index) const { return folder_[index]; }

  // Entries as shown, by value.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string;
    const_iterator() = default;
    const_iterator(const FileItems* items, std::size_t at) : items_(items), at_(at) {}
    std::string operator*() const { return (*items_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++at_;
      return was;
    }
    difference_type operator-(const const_iterator& o) const {
      return static_cast<difference_type>(at_) - static_cast<difference_type>(o.at_);
    }
    bool operator==(const const_iterator& o) const { return at_ == o.at_; }

   private:
    const FileItems* items_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  bool operator==(const std::vector<std::string>& shown) const;
  // Every entry as shown.
  std::vector<std::string> toVector() const { return {begin(), end()}; }

 private:
  // Names added here, not from a listing.
  platform::FolderNames& ownNames();

  std::shared_ptr<const platform::FolderNames> names_;
  std::shared_ptr<platform::FolderNames> own_;  // names_, when they are ours
  std::vector<std::uint32_t> rows_;             // where each entry's name is in names_
  std::vector<bool> folder_;
};

}  // namespace vcl
