// Request builders and reply parsers of one operation group: serial line settings, protocol and data.
// CJsonConvert (json_convert.h) inherits them, so callers write CJsonConvert::Name.
//
// Builders return the styled JSON text (keys sorted) and never fail. Parsers return
// true or false; a parser that returns false has written nothing to the record. The
// parsers never clear the record: fields the reply does not carry keep their
// contents. Only praseSerialText writes error texts (GB2312, appended to error).
#pragma once

#include <string>

#include <json/json.h>

#include "kxBaylineSdk.h"

// JSON names of the output-protocol items, indexed by KX_SERIAL_PROTOCOL_ITEM.kind;
// entry 0 ("none") marks an unused item and is never sent.
constexpr int kSerialPushItemCount = 18;
extern const char* const SerialPushItemName[kSerialPushItemCount];

struct JsonSerialMessages {
  // ---- Request builders -------------------------------------------------------

  // {"type":"get_ttyio_cfg"}
  static std::string GetSerialParamText();
  // {"body":{"baudrate","checkbit","databit","stopbit","ttyionum":2},
  //  "type":"set_ttyio_cfg"}. Empty text for a null record.
  static std::string SetSerialParamText(const KX_SERIAL_PARAMETER* param);
  // {"body":{"baud_rate","data_bits","parity_id","source":0,"stop_bits"},
  //  "module":"EVS_BUS_REQUEST","type":"set_ttyio_cfg"}. Empty text for a null record.
  static std::string SetSerialParamTextV2(const KX_SERIAL_PARAMETER* param);
  // {"module":"EVS_BUS_REQUEST","type":"get_ext_ttyio_cfg"}
  static std::string GetSerialExtParamText();
  // {"body":{"f_addr","f_ena","l_addr","l_ena","proto","r_addr","r_ena"},
  //  "module":"EVS_BUS_REQUEST","type":"set_ext_ttyio_cfg"}; the three enables as
  // booleans (true when non-zero). Empty text for a null record.
  static std::string SetSerialExtParamText(const KX_SERIAL_EXT_PARAMETER* cfg);
  // {"type":"get_rs485pro_cfg"}
  static std::string GetSerialProtocolCfgText();
  // {"body":{"pro_cfg":[{"header"},{item name: value}...,{"end"}]},
  //  "type":"set_rs485pro_cfg"}: the items of kind 1 to 17 in record order (others
  // left out, repeated kinds sent each time). header and end are read within their
  // 64 bytes. Empty text for a null record.
  static std::string SetSerialProtocolCfgText(const KX_SERIAL_PROTOCOL_CFG* cfg);
  // {"body":{"data": base64 of the length bytes at data,"data_len","source":"web_page",
  //  "ttyionum":2},"type":"send_ttyio_data"}. Null data with a non-zero length
  // gives the empty text.
  static std::string SendSerialDataText(const char* data, unsigned int length);
  // {"body":{"data","data_len","source":"http"},"module":"EVS_BUS_REQUEST",
  //  "type":"send_ttyio_data"}. Null data or a length of 0 gives the empty text.
  static std::string SendSerialDataTextV2(const char* data, unsigned int length);
  // {"body":{"halt":halt},"type":"set_ttyio_halt"}
  static std::string SetOrginSerialHaltText(int halt);
  // {"body":{"data","data_len","source","ttyionum":line},"type":"send_ibc_data"};
  // data is sent as a text, not coded, up to its NUL and at most length bytes. A
  // null source or data is sent as "".
  static std::string SendIbcToSerialDataText(unsigned short line, const char* source,
                                             const char* data, unsigned int length);

  // ---- Reply parsers ----------------------------------------------------------

  // Form-login "get_ttyio_cfg": no "{" -> false; not JSON or no "type" ->
  // "返回的串口数据不符合协议"; another "type" -> "返回的数据不是串口信息"; a
  // "state" other than 200 (number or text; none is needed) or no "body" ->
  // false without a text. Then "baudrate", "checkbit", "databit", "stopbit"
  // (missing = 0).
  static bool praseSerialText(const std::string& reply, KX_SERIAL_PARAMETER* param,
                              std::string& error);
  // JSON-login "get_ttyio_cfg" by its type; a "state" other than 200 (number or
  // text; none is needed) refuses it. Then "baud_rate", "parity_id",
  // "data_bits", "stop_bits" each only when an integer in 0..2^32-1. True also
  // without "body".
  static bool praseSerialTextV2(const std::string& reply, KX_SERIAL_PARAMETER* param,
                                std::string& error);
  // "get_ext_ttyio_cfg", protocol check: the four numbers (unsigned, kept in 16
  // bits) and the three enables (booleans, stored 0 or 1); missing = 0.
  static bool praseSerialExtParamText(const std::string& reply, KX_SERIAL_EXT_PARAMETER* cfg,
                                      std::string& error);
  // "get_ext_ttyio_cfg" by its type, no "{" test; a "state" other than 200
  // (number or text; none is needed) refuses it. Then the numbers only when
  // integers (kept in 16 bits), the enables only when booleans; others keep
  // their values.
  static bool praseSerialExtParamTextV2(const std::string& reply, KX_SERIAL_EXT_PARAMETER* cfg,
                                        std::string& error);
  // "get_rs485pro_cfg", protocol check: walks body.pro_cfg. A "header" or "end"
  // element sets that text (at most 63 bytes, terminated); an element named after
  // an item kind fills the next of the 17 items (further ones are ignored); other
  // elements are skipped. Items not reached keep their contents.
  static bool praseSerialProtocolCfgText(const std::string& reply, KX_SERIAL_PROTOCOL_CFG* cfg,
                                         std::string& error);
};
