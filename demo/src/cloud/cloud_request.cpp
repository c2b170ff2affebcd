/*
 * Builds the signed cloud request step by step. The image is base64-encoded into a JSON body, and
 * the body's MD5 is base64-encoded. That digest, the content type, the expiry and the path are
 * joined into the string that is signed with HMAC-SHA1 under the key secret. The signature,
 * base64-encoded and then percent-encoded, goes into the URL's query beside the key id and the
 * expiry, and the application id goes into the path.
 */
#include "cloud_request.h"

#include "device/md5.h"
#include "json/json_writer.h"
#include "sha1.h"

#include <json/json.h>

#include <algorithm>

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

bool AllUnreserved(const std::string& text) {
  for (const char c : text) {
    if (!IsUnreserved(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

const char kPathHead[] = "/v2/prs/user/apps/";
const char kPathTail[] = "/plates/detect";
const std::int64_t kExpirySeconds = 7200;

}  // namespace

std::string Base64Encode(const void* data, std::size_t length) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* p = static_cast<const unsigned char*>(data);
  std::string out;
  // Four characters for each started group of three bytes: 5 bytes reserve 8.
  out.reserve((length + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const unsigned v = (unsigned{p[i]} << 16) | (unsigned{p[i + 1]} << 8) | p[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes remain. "Ma" packs to 0x4D6100 and gives "TWE=", and a lone "M" gives "TQ==".
  if (i < length) {
    const bool two = i + 1 < length;
    const unsigned v = (unsigned{p[i]} << 16) | (two ? unsigned{p[i + 1]} << 8 : 0u);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += two ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string Base64Encode(const std::string& data) { return Base64Encode(data.data(), data.size()); }

std::string UrlEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // High nibble, then low nibble: '/' (0x2F) becomes "%2F".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string HmacSha1Base64(const std::string& key, const std::string& message) {
  return Base64Encode(HmacSha1(key, message));
}

bool BuildCloudRequest(const std::string& host, const CloudCredentials& credentials,
                       const std::string& image, std::int64_t unixSeconds, CloudRequest* out) {
  // Empty ids pass this check, since AllUnreserved finds no bad byte in them.
  if (out == nullptr || !AllUnreserved(credentials.appId) || !AllUnreserved(credentials.keyId)) {
    return false;
  }
  CloudRequest r;
  // unixSeconds 1000 gives expires "8200".
  r.expires = std::to_string(unixSeconds + kExpirySeconds);

  Json::Value body(Json::objectValue);
  body["image"] = Base64Encode(image);
  body["image_type"] = "BASE64";
  r.body = kxsdk::json::WriteStyled(body);

  md5_state_t md5;
  md5_init(&md5);
  // The body is a few megabytes at most; md5_append takes an int length.
  for (std::size_t done = 0; done < r.body.size();) {
    const std::size_t piece = std::min<std::size_t>(r.body.size() - done, 1 << 30);
    md5_append(&md5, reinterpret_cast<const unsigned char*>(r.body.data() + done),
               static_cast<int>(piece));
    done += piece;
  }
  unsigned char digest[16];
  md5_finish(&md5, digest);
  r.bodyDigest = Base64Encode(digest, sizeof digest);

  const std::string path = kPathHead + credentials.appId + kPathTail;
  // Any change to the order of these fields or to their separators changes the signature.
  r.stringToSign = "POST\n" + r.bodyDigest + "\napplication/json\n" + r.expires + "\n" + path;
  // Base64 output can hold '+', '/' and '=', which UrlEncode turns into %2B, %2F and %3D so the
  // query keeps its meaning.
  const std::string signature = UrlEncode(HmacSha1Base64(credentials.keySecret, r.stringToSign));
  r.url = "https://" + host + path + "?accesskey_id=" + credentials.keyId +
          "&expires=" + r.expires + "&signature=" + signature;
  *out = std::move(r);
  return true;
}
