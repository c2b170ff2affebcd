// What the main window hands the device window of one camera.
#pragma once

#include <QString>

struct DeviceWindowArgs {
  int handle = 0;
  QString address;
  QString mac;
  QString name;
  int cloudFlag = 0;
  QString accessKeyId;
  QString accessKeySecret;
  QString appId;
};
