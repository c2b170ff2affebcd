// Request builders and reply parsers of one operation group: iBeacon parameters.
// CJsonConvert (json_convert.h) inherits them, so callers write CJsonConvert::Name.
//
// The beacon's UUID does not travel as text: "set_bt" carries its 16 bytes as the
// JSON string value (bytes from 0x80 raw, bytes below 0x20 escaped as \u00XX, a 00
// byte included), and "get_bt" answers the same way. Major and minor travel with
// their two bytes exchanged (1 travels as 256). Builders return the styled JSON
// text (keys sorted). Parsers return true or false; a parser that returns false has
// written nothing to its destination, and a member of another JSON kind than the
// one read (a number where a text is read, a "body" that is not an object, a
// number out of range) makes it refuse the reply. Missing members read as 0 or as
// the empty text. Texts copied into a buffer of size bytes are cut to size - 1
// bytes, zero-filled and always terminated within the buffer.
#pragma once

#include <string>

#include <json/json.h>

#include "kxBaylineSdk.h"

struct JsonIbeaconMessages {
  // ---- UUID text --------------------------------------------------------------

  // The 16 bytes of a UUID text: exactly 36 characters, hexadecimal digits (either
  // case) in groups of 8-4-4-4-12 joined by "-" at positions 8, 13, 18 and 23.
  // Each byte comes from exactly two digits. On success out holds all 16 bytes
  // (00 bytes included); on refusal out is untouched.
  static bool GetText(const std::string& uuid_text, std::string& out);

  // ---- Request builders -------------------------------------------------------

  // {"body":{"major","minor" (byte-swapped),"uuid" (the 16 bytes)},
  //  "module":"EVS_BUS_REQUEST","type":"set_bt"}. The UUID text is read from
  // p->uuid up to its terminator within the 128 bytes. False with out unchanged
  // for a null record or a UUID text GetText refuses.
  static bool SetIbcParamText(const KX_IBC_PARAMETER* p, std::string& out);
  // {"module":"EVS_BUS_REQUEST","type":"get_bt"}
  static std::string GetIbcParamText();
  // {"body":{"power":power},"module":"EVS_BUS_REQUEST","type":"set_ibc_pow"}
  static std::string SetIbcPowText(int power);
  // {"module":"EVS_BUS_REQUEST","type":"get_ibc_pow"}
  static std::string GetIbcPowText();
  // {"body":{"power":power},"type":"set_ibc_txp"}
  static std::string SetIbcTestPowText(int power);
  // {"type":"get_ibc_txp"}
  static std::string GetIbcTestPowText();
  // {"body":{"name":name as given, no code-page conversion},"type":"set_ibc_name"};
  // a null name sends "".
  static std::string SetIbcNameText(const char* name);
  // {"type":"get_ibc_name"}
  static std::string GetIbcNameText();
  // {"body":{"time":id},"type":"set_ibc_id"}: the cameras take the id under "time".
  static std::string SetIbcIdText(short id);
  // {"type":"get_ibc_id"}
  static std::string GetIbcIdText();
  // {"body":{"data":data as given},"type":"set_ibc_brodata"}; null sends "".
  static std::string SetIbcContentText(const char* data);
  // {"type":"get_ibc_brodata"}
  static std::string GetIbcContentText();
  // {"body":{"time":value},"type":"set_ibc_broper"}
  static std::string SetIbcBroperText(int value);
  // {"type":"get_ibc_broper"}
  static std::string GetIbcBroperText();
  // {"body":{"time":time},"type":"set_ibc_conntime"}
  static std::string SetIbcConntimeText(short time);
  // {"type":"get_ibc_conntime"}
  static std::string GetIbcConntimeText();
  // {"type":"get_ibc_mac"}
  static std::string GetIbcMacText();
  // {"type":"reset_ibc"}
  static std::string ResetIbcText();

  // ---- Reply parsers ----------------------------------------------------------
  // "Protocol check": the reply holds "{", parses, its "type" is the expected text
  // and its "state" the integer 200 (CJsonConvert::IsProtocolText; error is not
  // written). Keys are read from the reply's "body".

  // "get_bt", protocol check. "uuid" (a string of raw bytes, taken by length) of
  // 16 bytes or more: its first 16 bytes as the upper-case 36-character text,
  // terminated, into p->uuid (37 bytes written, the rest of the field untouched);
  // fewer than 16 bytes leave p->uuid as it was. "major" and "minor" (unsigned
  // 32-bit integers) are stored with the two low bytes exchanged. False for a null
  // record.
  static bool praseIbcParamText(const std::string& reply, KX_IBC_PARAMETER* p,
                                std::string& error);
  // "get_ibc_pow", protocol check: "power" (int32).
  static bool praseIbcPowText(const std::string& reply, int* power, std::string& error);
  // "get_ibc_txp", protocol check: "power" (int32).
  static bool praseIbcTestPowText(const std::string& reply, int* power, std::string& error);
  // "get_ibc_id", protocol check: "id" (int32, its low 16 bits).
  static bool praseIbcIdText(const std::string& reply, unsigned short* id, std::string& error);
  // "get_ibc_broper", protocol check: "time" (int32).
  static bool praseIbcBroperText(const std::string& reply, int* value, std::string& error);
  // "get_ibc_mac", protocol check: "mac" (string) into buf.
  static bool praseIbcMacText(const std::string& reply, char* buf, unsigned int size,
                              std::string& error);
  // "get_ibc_brodata", protocol check: "data" (string) into buf.
  static bool praseIbcContentText(const std::string& reply, char* buf, unsigned int size,
                                  std::string& error);
  // "get_ibc_conntime", checks with their own error texts (no "{": false without a
  // text; not JSON or no "type" / "type" differs / no "state" / "state" not the
  // integer 200): "time" (unsigned 32-bit, its low 16 bits).
  static bool praseIbcConntimeText(const std::string& reply, unsigned short* time,
                                   std::string& error);
  // "get_ibc_name", checks with their own error texts as above: "name" (string,
  // as received) into buf.
  static bool praseIbcNameText(const std::string& reply, char* buf, unsigned int size,
                               std::string& error);
};
