// The cloud plate recognition of the device window behind a seam: the program
// sends a signed HTTPS request, the tests record the images.
#pragma once

#include "cloud_request.h"
#include "http_client.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class CloudRecognizer {
 public:
  virtual ~CloudRecognizer() = default;
  // One blocking request for a plate image. True with *plate when the space's
  // cloud edit is to change; false leaves it as it is.
  virtual bool Recognize(const QByteArray& image, QString* plate) = 0;
};

class HttpCloudRecognizer final : public CloudRecognizer {
 public:
  // host: the service's host name (and port) after "https://"; empty sends
  // nothing. caFile: PEM certificate authorities (empty: the system's). now gives
  // UTC seconds since 1970.
  HttpCloudRecognizer(const QString& host, const QString& caFile, const QString& appId,
                      const QString& keyId, const QString& keySecret,
                      std::function<std::int64_t()> now = nullptr);

  bool Recognize(const QByteArray& image, QString* plate) override;
  CHttpClient& client() { return client_; }
  // The result of the last request: 0, 1 (failure, nothing sent included) or 2.
  int lastResult() const { return last_result_; }

 private:
  std::string host_;
  CloudCredentials credentials_;
  std::function<std::int64_t()> now_;
  CHttpClient client_;
  int last_result_ = 0;
};
