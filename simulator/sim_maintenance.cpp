// The camera's pan-tilt head and firmware upload (reboot and reset live with the
// identity group, whose configuration a reset forgets).
//
// Uploads arrive as multipart posts at "/upload" (form-login cameras) and
// "/update.php" (JSON-login cameras). How the camera answers is chosen by a test
// through the configuration group "maintenance", key "upload_answer":
//   "success" (default)  200 with "All update success"
//   "format"             200 with "Unkown file format"
//   "other"              200 with another text
//   "error"              500
// A camera that takes the file and never answers, or closes early, is made with the
// simulator's faults (Delay, CloseWithoutReply). A file taken with "success"
// installs: the camera reboots for Options::upgrade_reboot_ms (unreachable
// meanwhile) and then reports the file's software version (NextSoftwareVersion).
// The last pan-tilt command is kept in the same group as "ptz_dir" and
// "ptz_degree".
#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>

#include "sim_handlers.h"
#include "sim_json.h"
#include "sim_multipart.h"

namespace camsim {
namespace {

constexpr char kGroup[] = "maintenance";

std::mutex& GroupMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The value of parameter key (e.g. boundary, name, filename) in a header value;
// quotes removed.
std::string Parameter(const std::string& value, const std::string& key) {
  const std::string lower = Lower(value);
  size_t at = 0;
  while ((at = lower.find(key + "=", at)) != std::string::npos) {
    if (at == 0 || lower[at - 1] == ';' || lower[at - 1] == ' ') break;
    at += key.size() + 1;
  }
  if (at == std::string::npos) return "";
  size_t begin = at + key.size() + 1;
  if (begin < value.size() && value[begin] == '"') {
    const size_t end = value.find('"', begin + 1);
    return end == std::string::npos ? "" : value.substr(begin + 1, end - begin - 1);
  }
  const size_t end = value.find(';', begin);
  std::string text = value.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool ReadPart(const std::string& raw, UploadedPart& part) {
  const size_t head_end = raw.find("\r\n\r\n");
  if (head_end == std::string::npos) return false;
  size_t line_start = 0;
  while (line_start < head_end) {
    size_t line_end = raw.find("\r\n", line_start);
    if (line_end == std::string::npos || line_end > head_end) line_end = head_end;
    const std::string line = raw.substr(line_start, line_end - line_start);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      part.headers.emplace_back(line.substr(0, colon), value);
      if (Lower(line.substr(0, colon)) == "content-disposition") {
        part.name = Parameter(value, "name");
        part.file_name = Parameter(value, "filename");
      }
    }
    line_start = line_end + 2;
  }
  part.content = raw.substr(head_end + 4);
  return true;
}

Reply Upload(const RecordedRequest& request, CameraSimulator& sim) {
  std::vector<UploadedPart> parts;
  if (!ReadMultipart(request, parts) || parts.empty()) {
    return HtmlReply(400, "<html>bad upload</html>");
  }
  std::string answer;
  {
    std::lock_guard<std::mutex> lock(GroupMutex());
    const Json::Value config = sim.GetConfig(kGroup);
    answer = config.isObject() && config["upload_answer"].isString()
                 ? config["upload_answer"].asString()
                 : "success";
  }
  if (answer == "error") return HtmlReply(500, "<html>upgrade failed</html>");
  if (answer == "format") return HtmlReply(200, "<html>Unkown file format</html>");
  if (answer == "other") return HtmlReply(200, "<html>upgrade pending</html>");
  // The form's file part ("file"), else the first part.
  const UploadedPart* file = &parts.front();
  for (const UploadedPart& part : parts) {
    if (part.name == "file") {
      file = &part;
      break;
    }
  }
  InstallFirmware(sim, file->content);
  // The reply still goes out on this connection; the reboot takes the next ones.
  sim.BeginReboot(sim.options().upgrade_reboot_ms);
  return HtmlReply(200, "<html>All update success</html>");
}

Reply PanTilt(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& body = request.root["body"];
  if (!body.isObject() || !body["dir"].isInt() || !body["degree"].isInt()) {
    return JsonReply(StateObject(request.type, 400));
  }
  std::lock_guard<std::mutex> lock(GroupMutex());
  Json::Value config = sim.GetConfig(kGroup);
  if (!config.isObject()) config = Json::Value(Json::objectValue);
  config["ptz_dir"] = body["dir"];
  config["ptz_degree"] = body["degree"];
  sim.SetConfig(kGroup, config);
  return JsonReply(StateObject(request.type, 200));
}

}  // namespace

bool ReadMultipart(const RecordedRequest& request, std::vector<UploadedPart>& parts) {
  parts.clear();
  const std::string type = request.Header("Content-Type");
  if (Lower(type).rfind("multipart/form-data", 0) != 0) return false;
  const std::string boundary = Parameter(type, "boundary");
  if (boundary.empty()) return false;
  const std::string delimiter = "--" + boundary;
  const std::string& body = request.body;
  size_t at = body.find(delimiter);
  if (at == std::string::npos) return false;
  for (;;) {
    at += delimiter.size();
    if (body.compare(at, 2, "--") == 0) return true;  // the closing delimiter
    if (body.compare(at, 2, "\r\n") != 0) return false;
    at += 2;
    const size_t next = body.find("\r\n" + delimiter, at);
    if (next == std::string::npos) return false;
    UploadedPart part;
    if (!ReadPart(body.substr(at, next - at), part)) return false;
    parts.push_back(std::move(part));
    at = next + 2;
  }
}

void RegisterMaintenanceHandlers(CameraSimulator& simulator) {
  simulator.AddJsonHandler("set_cloud_ctrl", PanTilt);
  // The upload carries the session cookie but no Basic credentials.
  simulator.AddPathHandler("/upload", Upload, CameraSimulator::PathAccess::Open);
  simulator.AddPathHandler("/update.php", Upload, CameraSimulator::PathAccess::Open);
}

}  // namespace camsim
