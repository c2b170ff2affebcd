/*
 * Parses the reply with JsonCpp, with comments off, and takes its "plate" member. A parse error, a
 * thrown exception or a root that is not an object gives false.
 */
#include "cloud_reply.h"

#include <json/json.h>

#include <exception>
#include <memory>

const char kCloudNoPlate[] = "_\xE6\x97\xA0_";

bool ParseCloudReply(const std::string& reply, std::string* plate) {
  if (plate == nullptr) return false;
  Json::Value root;
  try {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(reply.data(), reply.data() + reply.size(), &root, &errors)) return false;
  } catch (const std::exception&) {
    // Nesting beyond the reader's limit.
    return false;
  }
  if (!root.isObject()) return false;
  // The end pointer bounds the key at its five characters, without the terminator.
  const Json::Value* member = root.find("plate", "plate" + 5);
  if (member != nullptr && member->isString()) {
    *plate = member->asString();
  } else {
    *plate = kCloudNoPlate;
  }
  return true;
}
