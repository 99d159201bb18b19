// Pieces shared by the batch commands on the basket.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "components/list_box.h"
#include "platform/filesystem.h"

class TForm1;

namespace fileops {

// The file that basket entry `i` names: the on-disk path it was made from, so
// that a lower-cased entry never reaches a case variant the user did not pick.
const std::string& entryPath(const vcl::TListBox& basket, int i);

// Fills the basket with the source path and every name of the source list as
// listed: no lower-casing, no removal of duplicates.
void fillBasketAsListed(TForm1& form);

// Places every basket file in the destination folder under its bare name (the
// part of the entry after its last backslash) through `place`, given the
// entry's on-disk path and the target, advancing the progress bar. Returns
// the positions where it failed, in increasing order.
using PlaceFile =
    std::function<platform::ErrorCode(const std::string& source, const std::string& target)>;
std::vector<int> placeBasketInDestination(TForm1& form, const PlaceFile& place);

// Copies every basket file into the destination folder, never overwriting.
// With `copied`, what each copy read and where it put it is kept there by the
// entry's on-disk path.
std::vector<int> copyBasketToDestination(TForm1& form,
                                         std::map<std::string, platform::CopyRecord>* copied);

}  // namespace fileops
