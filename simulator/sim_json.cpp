// JSON helpers of the camera simulator.
#include "sim_json.h"

#include <memory>

namespace camsim {

bool ParseJsonObject(const std::string& text, Json::Value& out) {
  try {
    Json::CharReaderBuilder builder;
    // Comments in the text are not kept in the parsed value.
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return false;
    // Valid JSON that is an array, number or string is refused too. out is only assigned on
    // success, so every failure leaves it untouched.
    if (!root.isObject()) return false;
    out = std::move(root);
    return true;
  } catch (const std::exception&) {
    return false;  // e.g. nesting deeper than the reader's stack limit
  }
}

std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

Json::Value StateObject(const std::string& type, int state, const Json::Value& body) {
  Json::Value root(Json::objectValue);
  root["type"] = type;
  root["state"] = state;
  // The body member is always written, as an empty object when the caller passes none.
  root["body"] = body;
  return root;
}

Reply JsonReply(const Json::Value& value, int status) {
  Reply reply;
  reply.status = status;
  // status is the HTTP status; the "state" inside the JSON stays separate from it.
  reply.body = CompactJson(value);
  reply.content_type = "application/json";
  return reply;
}

Reply HtmlReply(int status, const std::string& html) {
  Reply reply;
  reply.status = status;
  reply.body = html;
  reply.content_type = "text/html";
  return reply;
}

}  // namespace camsim
