// The demo program's settings: built-in defaults, overridden by "kxBaylaneTest.ini"
// beside the program, overridden by environment variables of the same names.
#pragma once

#include <QMap>
#include <QProcessEnvironment>
#include <QString>

class DemoSettings {
 public:
  // Names (the same in the INI file's [General] section and in the environment).
  static constexpr const char kUser[] = "KXSDK_DEFAULT_USER";
  static constexpr const char kPassword[] = "KXSDK_DEFAULT_PASSWORD";
  static constexpr const char kUserKeyword[] = "KXDEMO_USER_KEYWORD";
  static constexpr const char kCloudHost[] = "KXDEMO_CLOUD_HOST";
  static constexpr const char kCloudKeyId[] = "KXDEMO_CLOUD_KEY_ID";
  static constexpr const char kCloudKeySecret[] = "KXDEMO_CLOUD_KEY_SECRET";
  static constexpr const char kCloudAppId[] = "KXDEMO_CLOUD_APP_ID";
  static constexpr const char kCloudCaFile[] = "KXDEMO_CLOUD_CA_FILE";

  // Defaults only.
  DemoSettings();

  // Defaults < the INI file (when it exists) < the environment.
  static DemoSettings Load(const QString& iniPath,
                           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
  // The INI file beside the program.
  static QString DefaultIniPath();

  QString Value(const char* name) const { return values_.value(QLatin1String(name)); }
  void SetValue(const char* name, const QString& value) { values_[QLatin1String(name)] = value; }

  QString User() const { return Value(kUser); }
  QString Password() const { return Value(kPassword); }
  QString UserKeyword() const { return Value(kUserKeyword); }
  QString CloudHost() const { return Value(kCloudHost); }
  QString CloudKeyId() const { return Value(kCloudKeyId); }
  QString CloudKeySecret() const { return Value(kCloudKeySecret); }
  QString CloudAppId() const { return Value(kCloudAppId); }
  QString CloudCaFile() const { return Value(kCloudCaFile); }

 private:
  QMap<QString, QString> values_;
};
