// JSON helpers shared by the simulator's dispatch and its operation handlers.
#pragma once

#include <json/json.h>

#include <string>

#include "camera_simulator.h"

namespace camsim {

// Parses `text` as one JSON object; false (never an exception) for anything else.
bool ParseJsonObject(const std::string& text, Json::Value& out);

// Compact JSON without any blank, e.g. {"body":{},"state":800,"type":"x"}.
std::string CompactJson(const Json::Value& value);

// {"type":type,"state":state,"body":body}, the frame of every camera reply.
Json::Value StateObject(const std::string& type, int state,
                        const Json::Value& body = Json::Value(Json::objectValue));

// A reply whose body is `value` written compactly.
Reply JsonReply(const Json::Value& value, int status = 200);

// A reply with an HTML body.
Reply HtmlReply(int status, const std::string& html);

}  // namespace camsim
