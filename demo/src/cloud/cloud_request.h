// The signed request of the cloud plate recognition: base64, URL encoding, the JSON
// body, its MD5 digest, the string to sign and the URL. Pure functions; the clock
// comes in as a number.
#pragma once

#include <cstdint>
#include <string>

// RFC 4648 base64 with "=" padding.
std::string Base64Encode(const void* data, std::size_t length);
std::string Base64Encode(const std::string& data);

// Letters, digits and "-_.~" stay, a space becomes "+", every other byte "%XX"
// (upper-case hexadecimal).
std::string UrlEncode(const std::string& text);

// base64 of HMAC-SHA1(key, message).
std::string HmacSha1Base64(const std::string& key, const std::string& message);

struct CloudCredentials {
  std::string appId;      // goes into the path
  std::string keyId;      // goes into the query
  std::string keySecret;  // signs; never sent
};

struct CloudRequest {
  std::string body;          // styled JSON
  std::string bodyDigest;    // base64 of the body's MD5
  std::string expires;       // decimal seconds since 1970
  std::string stringToSign;
  std::string url;
};

// Builds the request for one plate image at unixSeconds (UTC seconds since 1970);
// it expires two hours later. The host goes after "https://" as given. False when
// the application id or key id holds a character other than letters, digits and
// "-_.~", which would change the URL's meaning (they go in unencoded).
bool BuildCloudRequest(const std::string& host, const CloudCredentials& credentials,
                       const std::string& image, std::int64_t unixSeconds, CloudRequest* out);
