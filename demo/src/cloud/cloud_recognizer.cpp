/*
 * Turns a plate image into a plate text through the cloud service. The constructor fixes the host,
 * the credentials and the clock. Each Recognize builds a signed request, posts it through the
 * client, reads the reply and records the exchange's result for lastResult.
 */
#include "cloud_recognizer.h"

#include "cloud_reply.h"
#include "widgets/gb_text.h"

#include <ctime>

namespace {

// The credentials as typed, in the program's code page (ASCII in practice).
std::string Bytes(const QString& text) {
  QByteArray bytes;
  // When GbText::Encode fails, the text is used as UTF-8 instead.
  if (!GbText::Encode(text, QString(), &bytes)) bytes = text.toUtf8();
  return bytes.toStdString();
}

}  // namespace

HttpCloudRecognizer::HttpCloudRecognizer(const QString& host, const QString& caFile,
                                         const QString& appId, const QString& keyId,
                                         const QString& keySecret,
                                         std::function<std::int64_t()> now)
    : host_(host.toStdString()), now_(std::move(now)) {
  credentials_.appId = Bytes(appId);
  credentials_.keyId = Bytes(keyId);
  credentials_.keySecret = Bytes(keySecret);
  client_.ca_file = caFile.toStdString();
  if (!now_) now_ = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
}

bool HttpCloudRecognizer::Recognize(const QByteArray& image, QString* plate) {
  // Set before anything else so every early return reports 1. It becomes 0 after a completed
  // exchange, even when the reply then fails to parse and Recognize returns false.
  last_result_ = 1;
  CloudRequest request;
  if (host_.empty() ||
      !BuildCloudRequest(host_, credentials_, image.toStdString(), now_(), &request)) {
    return false;
  }
  std::string reply;
  last_result_ = client_.Post(request.url, request.body, &reply);
  if (last_result_ != 0) return false;
  std::string text;
  if (!ParseCloudReply(reply, &text)) return false;
  if (plate != nullptr) *plate = QString::fromStdString(text);
  return true;
}
