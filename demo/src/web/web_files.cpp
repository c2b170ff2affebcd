/*
 * ContentType picks a type from the last path component's extension. OpenInside splits the decoded
 * path on '/' and walks it below root_fd with openat. It returns a descriptor only for a regular
 * file.
 */
#include "web_files.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

const char* ContentType(const std::string& path) {
  static const struct {
    const char* extension;
    const char* type;
  } kTypes[] = {
      {"html", "text/html; charset=utf-8"}, {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"}, {"css", "text/css; charset=utf-8"},
      {"json", "application/json"}, {"txt", "text/plain; charset=utf-8"},
      {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
      {"gif", "image/gif"}, {"svg", "image/svg+xml"}, {"ico", "image/x-icon"},
      {"webp", "image/webp"},
  };
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // A dot counts only after the last slash. "/a.b/c" has no extension, and "/img/x.PNG" gives
  // image/png.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    const char* extension = path.c_str() + dot + 1;
    for (const auto& entry : kTypes)
      if (::strcasecmp(extension, entry.extension) == 0) return entry.type;
  }
  return "application/octet-stream";
}

int OpenInside(int root_fd, const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  // Empty and "." parts are dropped. "/a//b/" gives the parts a and b.
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    if (part == "..") return -1;
    if (!part.empty() && part != ".") parts.push_back(part);
    at = end + 1;
  }
  // A path of slashes and dots names the root itself, which has no listing.
  if (parts.empty()) return -1;
  int folder = root_fd;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const int next = ::openat(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Each folder is closed once the next is open. root_fd is never closed, since it stays the
    // caller's.
    if (folder != root_fd) ::close(folder);
    if (next < 0) return -1;
    folder = next;
  }
  // O_NONBLOCK: a FIFO placed in the folder must not stop the polling thread.
  const int fd = ::openat(folder, parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (folder != root_fd) ::close(folder);
  if (fd < 0) return -1;
  struct stat status {};
  // The type is checked on the descriptor already open, so it is the file that was opened.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}
