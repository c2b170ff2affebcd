// The simulator's reader of multipart form posts (firmware uploads).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "camera_simulator.h"

namespace camsim {

struct UploadedPart {
  std::vector<std::pair<std::string, std::string>> headers;  // the part's own header lines
  std::string name;       // form field name
  std::string file_name;  // file name, "" when the part carries none
  std::string content;    // content bytes, exactly as sent
};

// Splits a multipart/form-data body by the boundary its Content-Type names. False
// when the request is not such a post or its body is cut short.
bool ReadMultipart(const RecordedRequest& request, std::vector<UploadedPart>& parts);

}  // namespace camsim
