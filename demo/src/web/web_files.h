// The files of the web server's document root: opened only inside the folder,
// and typed by their extension.
#pragma once

#include <string>

// Opens a regular file of the folder root_fd by its decoded path, one component at
// a time without following any symbolic link, so that nothing outside the folder
// is reached: -1 for "..", a missing file, a folder (no listings), a link or
// anything but a regular file. The descriptor is non-blocking and close-on-exec.
int OpenInside(int root_fd, const std::string& path);

// The content type of a file, by its extension (in any case);
// "application/octet-stream" for any other.
const char* ContentType(const std::string& path);
