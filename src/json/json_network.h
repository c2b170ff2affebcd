// Request builders and reply parsers of one operation group: network settings and HTTP
// push, and the camera's place in the guidance network (destination nodes and space
// counters). CJsonConvert (json_convert.h) inherits them, so callers write
// CJsonConvert::Name.
//
// Texts travel as stored: no code-page conversion and no base64. Record texts are read
// within their arrays (a text that fills its whole array ends at the array's end).
// Builders return the styled JSON text (keys sorted) and never fail. Parsers return
// true or false; a parser that returns false has written nothing to its destinations.
// A member of another JSON kind than the one read (an object where a text is read, a
// text where a number is read, a "body" that is not an object, a number outside the
// int32 range) makes a parser refuse the reply, except where said otherwise. Error
// texts are GB2312, appended to `error` unless said otherwise. Texts copied into a
// char[n] are cut to n - 1 bytes, zero-filled and always terminated within the array.
#pragma once

#include <string>

#include <json/json.h>

#include "kxBaylineSdk.h"

struct JsonNetworkMessages {
  // ---- Request builders: network settings and HTTP push --------------------------

  // {"type":"get_device_net"}
  static std::string GetParkingDeviceNetCfgText();
  // {"body":{"deviceip","dnsserver","gateway","netmask"},"type":"set_device_net"}
  // (form-login cameras). Empty text for a null record.
  static std::string SetParkingDeviceNetCfgText(const KX_PARKING_DEVICE_NET_CFG* cfg);
  // {"body":{"dns","gateway","ip","netmask"},"module":"SS_BUS_REQUEST",
  //  "type":"ss_set_rj45_net"} (JSON-login cameras). Empty text for a null record.
  static std::string SetParkingDeviceNetCfgTextV2(const KX_PARKING_DEVICE_NET_CFG* cfg);
  // {"type":"get_http_server"}
  static std::string GetHttpParamText();
  // {"body":{"bigimage_enable","port","push_addr","push_enable","server_addr",
  //  "smallimage_enable","timeout"},"module":"HTTP_REQUEST_MESSAGE",
  //  "type":"set_http_server"}; numbers unsigned. Empty text for a null record.
  static std::string SetHttpParamText(const KX_HTTP_SERVER_PARAMETER* param);
  // {"module":"HTTP_REQUEST_MESSAGE","type":"get_http_reg"}
  static std::string GetHeartBeatCfgText();
  // {"body":{"cycle","push_addr","type"},"module":"HTTP_REQUEST_MESSAGE",
  //  "type":"set_http_reg"}; cycle sign-extended. Empty text for a null record.
  static std::string SetHeartBeatCfgText(const KX_HTTP_HEART_BEAT_CFG* cfg);
  // {"type":"GetRepeatCfg"}
  static std::string GetHttpPlateRepeatCfgText();
  // {"body":{"RepeatTime","enable"},"type":"SetRepeatCfg"}; both sign-extended.
  // Empty text for a null record.
  static std::string SetHttpPlateRepeatCfgText(const KX_HTTP_PLATE_REPEAT_CFG* cfg);

  // ---- Reply parsers: network settings and HTTP push -----------------------------
  // "Protocol check": the reply holds "{", parses, its "type" is the expected text and
  // its "state" the integer 200 (CJsonConvert::IsProtocolText). Keys are read from
  // the reply's "body"; a missing "body" reads as an empty one.

  // "get_device_net", protocol check: "deviceip", "netmask", "gateway", "dnsserver"
  // (missing = empty) replace ip, netmask, gateway and dns.
  static bool praseParkingDeviceNetCfgText(const std::string& reply, KX_PARKING_DEVICE_NET_CFG* cfg,
                                           std::string& error);
  // JSON-login network reply: the reply must parse to an object ("type" is not looked
  // at) whose "state", when present, is 200 or "200". Then "ip", "netmask", "gateway"
  // and "dns", each only when it is a string; other fields keep their values, so a
  // reply without "body" is accepted and changes nothing.
  static bool praseParkingDeviceNetCfgTextV2(std::string& reply, KX_PARKING_DEVICE_NET_CFG* cfg);
  // "get_http_server", with its own error texts for a reply that is not JSON or has
  // no "type", another "type", no "state", and a "state" other than the integer 200
  // (the text "200" is refused). Then the seven fields (missing = 0 or empty).
  static bool praseHttpParamText(const std::string& reply, KX_HTTP_SERVER_PARAMETER* param,
                                 std::string& error);
  // "get_http_reg", protocol check: "type", "cycle" (low 16 bits) and "push_addr"
  // (missing = 0 or empty).
  static bool praseGetHeartBeatCfgText(const std::string& reply, KX_HTTP_HEART_BEAT_CFG* cfg,
                                       std::string& error);
  // "GetRepeatCfg", protocol check: "Enable" (capital E; a truth value: false, null,
  // missing and 0 give 0, true and other numbers 1) and "RepeatTime" (low 16 bits;
  // missing = 0).
  static bool praseHttpPlateRepeatCfgText(const std::string& reply, KX_HTTP_PLATE_REPEAT_CFG* cfg,
                                          std::string& error);

  // ---- Operations the cameras do not offer (no exported function uses them) -------

  // {"type":"get_wb_tcp_server"}
  static std::string GetTcpServerText();
  // {"body":{"connect_enable","server_ip","server_port"},"type":"set_wb_tcp_server"}.
  // Empty text for a null record.
  static std::string SetTcpServerText(const KX_TCP_SERVER_CFG* cfg);
  // "get_wb_tcp_server", protocol check: "server_ip" longer than 31 bytes replaces
  // error with a text of its own and refuses; otherwise server_ip, "connect_enable"
  // and "server_port" (missing = 0 or empty).
  static bool praseTcpServerReplyText(const std::string& reply, KX_TCP_SERVER_CFG* cfg,
                                      std::string& error);
  // {"type":"get_wbtcp_connect_status"}
  static std::string GetTcpServerStatusText();
  // "get_wbtcp_connect_status", protocol check: "connect_status" (missing = 0).
  static bool praseTcpServerStatusReplyText(const std::string& reply, int* status,
                                            std::string& error);
  // {"body":{"enable","ip","port","res_addr","s_id","timeout"},"type":"set_sdk_res"}.
  // Empty text for a null record.
  static std::string HttpRegPlate(const KX_HTTP_REG_PLATE_CFG* cfg);
  // The same keys with "rs_addr" in place of "res_addr", "type":"set_sdk_rs".
  static std::string HttpRegSerial(const KX_HTTP_REG_SERIAL_CFG* cfg);
  // {"body":{"frame_status":status,"ip":ip},"type":"external_control_framestatus"};
  // a null ip sends "".
  static std::string SetDeviceStatusText(const char* ip, int status);

  // ---- Guidance network -----------------------------------------------------------
  // An address travels as a number: the four address bytes in network order read as
  // one little-endian 32-bit number (192.168.1.100 is 1677830336).

  // {"module":"HTTP_REQUEST_MESSAGE_ROOT","type":"get_server"}
  static std::string GetDeviceRalateText();
  // {"body":{"dis_addr":[{"pos","s_addr"}...],"time":time},
  //  "module":"HTTP_REQUEST_MESSAGE_ROOT","type":"set_server"}: one element per node
  // of the first count whose address is not empty, in order, without gaps; "dis_addr"
  // is null when there is none (or nodes is null). An address text that does not
  // convert gives 4294967295 (callers refuse such nodes first).
  static std::string SetDeviceRalateText(const KX_DEVICE_DST_NODE* nodes, unsigned int count,
                                         unsigned int time);
  // {"module":"BUS_REQUEST_MESSAGE","type":"get_net_status"}
  static std::string GetParkingStatusText();
  // "get_server", with its own error texts: element i of "body"."dis_addr" (absent:
  // none) fills node i, for i below both its length and count: "s_addr" (a number,
  // low 32 bits) as dotted text, "pos". Nodes beyond the elements keep their content.
  static bool praseDeviceRalateText(const std::string& reply, KX_DEVICE_DST_NODE* nodes,
                                    unsigned int count, std::string& error);
  // "get_net_status", with its own error texts: the ten counters from "body"
  // ("totle", "free", "n_totles", "n_frees", "l_totles", ...; missing = 0, so a reply
  // without "body" gives ten zeros).
  static bool praseParkingStatusText(const std::string& reply, KX_PARKING_STATUS* status,
                                     std::string& error);
  // The same for JSON-login cameras, without error texts.
  static bool praseParkingStatusTextV2(const std::string& reply, KX_PARKING_STATUS* status);
};
