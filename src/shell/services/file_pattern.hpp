#pragma once

#include <string>
#include <string_view>

namespace qm::services {

// The file-name pattern that lists the files with this extension whatever the case of its ASCII
// letters ("txt" gives "*.[tT][xX][tT]", so SPEECH.TXT is listed as well as speech.txt). The
// extension is taken literally: the pattern characters * ? [ ] and \ in it are escaped with a
// backslash, and other characters, non-ASCII ones included, stand for themselves.
std::string extension_pattern(std::string_view extension);

} // namespace qm::services
