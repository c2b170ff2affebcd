/*
 * Keeps every setting named in kNames in one map. The constructor puts each name at an empty text
 * and then sets the login and keyword defaults. Load lays the INI file's values over them and then
 * the environment's, so the environment wins. Names outside the list are never read.
 */
#include "demo_settings.h"

#include "widgets/demo_utils.h"

#include <QFileInfo>
#include <QSettings>

#ifndef KXDEMO_DEFAULT_USER
// Either default can be replaced at build time by defining its macro.
#define KXDEMO_DEFAULT_USER "admin"
#endif
#ifndef KXDEMO_DEFAULT_PASSWORD
#define KXDEMO_DEFAULT_PASSWORD "qelvo"
#endif

namespace {

const char* const kNames[] = {DemoSettings::kUser,        DemoSettings::kPassword,
                              DemoSettings::kUserKeyword, DemoSettings::kCloudHost,
                              DemoSettings::kCloudKeyId,  DemoSettings::kCloudKeySecret,
                              DemoSettings::kCloudAppId,  DemoSettings::kCloudCaFile};

}  // namespace

DemoSettings::DemoSettings() {
  for (const char* name : kNames) values_[QLatin1String(name)] = QString();
  // The cameras' default login: the same build options and variables as the SDK's.
  SetValue(kUser, QStringLiteral(KXDEMO_DEFAULT_USER));
  SetValue(kPassword, QStringLiteral(KXDEMO_DEFAULT_PASSWORD));
  SetValue(kUserKeyword, QStringLiteral("8052619"));
}

DemoSettings DemoSettings::Load(const QString& iniPath, const QProcessEnvironment& env) {
  DemoSettings settings;
  if (!iniPath.isEmpty() && QFileInfo(iniPath).isFile()) {
    QSettings ini(iniPath, QSettings::IniFormat);
    for (const char* name : kNames) {
      const QString key = QLatin1String(name);
      // A key that is present with an empty value still replaces the default, and so does an empty
      // environment variable below.
      if (ini.contains(key)) settings.values_[key] = ini.value(key).toString();
    }
  }
  for (const char* name : kNames) {
    const QString key = QLatin1String(name);
    if (env.contains(key)) settings.values_[key] = env.value(key);
  }
  return settings;
}

QString DemoSettings::DefaultIniPath() { return GetExeDir() + QStringLiteral("/kxBaylaneTest.ini"); }
