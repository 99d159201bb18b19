// The comparison of two outputs of the conformance table (compare.cpp).
#pragma once

#include <string>

namespace conformance {

// Compares OURS with THEIRS field by field, allowing exactly the differences
// that EXPECTED lists; prints each difference. 0 when all is as listed, 1 when
// not, 2 when a file cannot be read or is malformed.
int compare(const std::string& oursPath, const std::string& theirsPath,
            const std::string& expectedPath);

}  // namespace conformance
