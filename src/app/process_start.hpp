#pragma once

namespace qm::app {

// Opens each of the standard descriptors 0, 1 and 2 that is closed on /dev/null. Must run before
// anything else opens a file: otherwise the next file opened (the X connection, say) takes the free
// number, and a line meant for standard error is written into it.
void open_standard_descriptors();

// Names the process after the command a user starts (`quillmarquee`) instead of this program's
// file, so that ps, pgrep -x, killall and the system monitor find it by the name the user knows.
// Threads started later inherit the name.
void take_command_name(const char* name);

// Makes a write over the file-size limit fail with EFBIG instead of ending the process by SIGXFSZ,
// so the bridge writer can report it and remove its temporary file.
void ignore_file_size_signal();

} // namespace qm::app
