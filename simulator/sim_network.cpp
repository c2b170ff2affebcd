// The camera's handlers for its network settings, HTTP push (push server,
// registration heartbeat, repeated-plate filter) and the guidance network
// (destination nodes, space counters).
//
// Everything lives in the configuration group "network" (see NetworkDefaults for
// its keys), so a set followed by a get gives back what was set, whichever login
// kind wrote it; tests may replace any key with SetConfig ("status" holds the ten
// counters under their reply keys). Requests are answered by "type" on every path,
// so a JSON-login camera also answers the module paths. "/http__root.php" takes
// "set_http_server" without any login; the destination-node requests it takes only
// from a logged-in form-login client.
#include <cstdint>
#include <mutex>
#include <string>

#include "sim_auth.h"
#include "sim_handlers.h"
#include "sim_config.h"
#include "sim_json.h"

namespace camsim {
namespace {

constexpr char kGroup[] = "network";

Json::Value NetworkDefaults() {
  Json::Value d(Json::objectValue);
  d["ip"] = "192.168.1.100";
  d["netmask"] = "255.255.255.0";
  d["gateway"] = "192.168.1.1";
  d["dns"] = "192.168.1.1";
  d["server_addr"] = "192.168.1.20";
  d["port"] = 8080;
  d["timeout"] = 3;
  d["push_enable"] = 1;
  d["bigimage_enable"] = 1;
  d["smallimage_enable"] = 0;
  d["push_addr"] = "/plate/result";
  d["reg_type"] = 1;
  d["reg_cycle"] = 30;
  d["reg_push_addr"] = "/plate/heartbeat";
  d["repeat_enable"] = 0;
  d["repeat_time"] = 300;
  d["nodes"] = Json::Value(Json::arrayValue);  // [{"s_addr": number, "pos": n}, ...]
  d["node_time"] = 0;
  Json::Value status(Json::objectValue);
  const char* const keys[] = {"totle",   "free",    "n_totles", "n_frees", "l_totles",
                              "l_frees", "r_totles", "r_frees", "f_totles", "f_frees"};
  int value = 40;
  for (const char* key : keys) status[key] = value--;
  d["status"] = status;
  return d;
}

ConfigGroup& Config() {
  static ConfigGroup group(kGroup, [](const CameraSimulator&) { return NetworkDefaults(); });
  return group;
}

// ---- Network settings ----------------------------------------------------------
// Form-login cameras name the address "deviceip" and the DNS server "dnsserver",
// JSON-login cameras "ip" and "dns".

Reply GetNet(const JsonRequest& request, CameraSimulator& sim) {
  const bool v2 = request.type == "ss_get_rj45_net";
  const Json::Value c = Config().Load(sim);
  Json::Value body(Json::objectValue);
  body[v2 ? "ip" : "deviceip"] = c["ip"];
  body["netmask"] = c["netmask"];
  body["gateway"] = c["gateway"];
  body[v2 ? "dns" : "dnsserver"] = c["dns"];
  return Ok(request, body);
}

Reply SetNet(const JsonRequest& request, CameraSimulator& sim) {
  const bool v2 = request.type == "ss_set_rj45_net";
  const char* ip_key = v2 ? "ip" : "deviceip";
  const char* dns_key = v2 ? "dns" : "dnsserver";
  const Json::Value& body = Body(request);
  if (!AllMembers(body, {ip_key, "netmask", "gateway", dns_key}, &Json::Value::isString)) {
    return Refused(request);
  }
  Config().Update(sim, [&](Json::Value& c) {
    c["ip"] = body[ip_key];
    c["netmask"] = body["netmask"];
    c["gateway"] = body["gateway"];
    c["dns"] = body[dns_key];
  });
  return Ok(request);
}

// ---- Push server, heartbeat, repeated-plate filter ------------------------------

Reply GetHttpServer(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value c = Config().Load(sim);
  Json::Value body(Json::objectValue);
  for (const char* key : {"server_addr", "port", "timeout", "push_enable", "bigimage_enable",
                          "smallimage_enable", "push_addr"}) {
    body[key] = c[key];
  }
  return Ok(request, body);
}

Reply SetHttpServer(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& body = Body(request);
  if (!AllMembers(body, {"server_addr", "push_addr"}, &Json::Value::isString) ||
      !AllMembers(body, {"port", "timeout", "push_enable", "bigimage_enable", "smallimage_enable"},
                  &Json::Value::isInt64)) {
    return Refused(request);
  }
  Config().Update(sim, [&](Json::Value& c) {
    for (const char* key : {"server_addr", "port", "timeout", "push_enable", "bigimage_enable",
                            "smallimage_enable", "push_addr"}) {
      c[key] = body[key];
    }
  });
  return Ok(request);
}

Reply GetHttpReg(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value c = Config().Load(sim);
  Json::Value body(Json::objectValue);
  body["type"] = c["reg_type"];
  body["cycle"] = c["reg_cycle"];
  body["push_addr"] = c["reg_push_addr"];
  return Ok(request, body);
}

Reply SetHttpReg(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& body = Body(request);
  if (!AllMembers(body, {"type", "cycle"}, &Json::Value::isInt64) ||
      !AllMembers(body, {"push_addr"}, &Json::Value::isString)) {
    return Refused(request);
  }
  Config().Update(sim, [&](Json::Value& c) {
    c["reg_type"] = body["type"];
    c["reg_cycle"] = body["cycle"];
    c["reg_push_addr"] = body["push_addr"];
  });
  return Ok(request);
}

// The camera reads "enable" but reports "Enable".
Reply GetRepeat(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value c = Config().Load(sim);
  Json::Value body(Json::objectValue);
  body["Enable"] = c["repeat_enable"];
  body["RepeatTime"] = c["repeat_time"];
  return Ok(request, body);
}

Reply SetRepeat(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& body = Body(request);
  if (!AllMembers(body, {"enable", "RepeatTime"}, &Json::Value::isInt64)) return Refused(request);
  Config().Update(sim, [&](Json::Value& c) {
    c["repeat_enable"] = body["enable"];
    c["repeat_time"] = body["RepeatTime"];
  });
  return Ok(request);
}

// ---- Guidance network ------------------------------------------------------------

Reply GetServer(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value c = Config().Load(sim);
  Json::Value body(Json::objectValue);
  body["dis_addr"] = c["nodes"];
  body["time"] = c["node_time"];
  return Ok(request, body);
}

// "dis_addr" null clears the nodes.
Reply SetServer(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& body = Body(request);
  const Json::Value& list = Field(body, "dis_addr");
  if (!Field(body, "time").isUInt() || !(list.isNull() || list.isArray())) {
    return Refused(request);
  }
  Json::Value nodes(Json::arrayValue);
  for (const auto& node : list) {
    if (!Field(node, "s_addr").isUInt() || !Field(node, "pos").isInt()) return Refused(request);
    Json::Value kept(Json::objectValue);
    kept["s_addr"] = node["s_addr"];
    kept["pos"] = node["pos"];
    nodes.append(kept);
  }
  Config().Update(sim, [&](Json::Value& c) {
    c["nodes"] = nodes;
    c["node_time"] = body["time"];
  });
  return Ok(request);
}

Reply GetNetStatus(const JsonRequest& request, CameraSimulator& sim) {
  return Ok(request, Config().Load(sim)["status"]);
}

// "/http__root.php": the push server is set there without a login; the
// destination-node requests of a form-login client need its login.
Reply HttpRoot(const RecordedRequest& http, CameraSimulator& sim) {
  Json::Value root;
  if (!ParseJsonObject(http.body, root) || !Field(root, "type").isString()) {
    return HtmlReply(404, "<html><body><h1>404 Not Found</h1></body></html>");
  }
  const JsonRequest request{http, root, root["type"].asString()};
  if (request.type == "set_http_server") return SetHttpServer(request, sim);
  if (request.type != "set_server" && request.type != "get_server") {
    return HtmlReply(404, "<html><body><h1>404 Not Found</h1></body></html>");
  }
  if (!detail::BasicAuthMatches(http, sim.options().user, sim.options().password)) {
    Reply reply = HtmlReply(401, "unauthorized");
    reply.headers.emplace_back("WWW-Authenticate", "Basic realm=\"camera\"");
    return reply;
  }
  if (sim.Kind1Logins() == 0) return HtmlReply(200, "<html><body>Please log in</body></html>");
  return request.type == "set_server" ? SetServer(request, sim) : GetServer(request, sim);
}

}  // namespace

void RegisterNetworkHandlers(CameraSimulator& simulator) {
  const std::pair<const char*, CameraSimulator::JsonHandler> kHandlers[] = {
      {"get_device_net", GetNet},        {"ss_get_rj45_net", GetNet},
      {"set_device_net", SetNet},        {"ss_set_rj45_net", SetNet},
      {"get_http_server", GetHttpServer}, {"set_http_server", SetHttpServer},
      {"get_http_reg", GetHttpReg},      {"set_http_reg", SetHttpReg},
      {"GetRepeatCfg", GetRepeat},       {"SetRepeatCfg", SetRepeat},
      {"get_server", GetServer},         {"set_server", SetServer},
      {"get_net_status", GetNetStatus},
  };
  for (const auto& handler : kHandlers) simulator.AddJsonHandler(handler.first, handler.second);
  simulator.AddPathHandler("/http__root.php", HttpRoot, CameraSimulator::PathAccess::Open);
}

}  // namespace camsim
