// One pass of the main window's information query for one camera: open it with the
// default login, read its iBeacon settings and its camera role, close it.
#pragma once

#include <stop_token>

#include <QByteArray>
#include <QString>

class SdkApi;

struct InfoQueryResult {
  bool opened = false;
  bool hasBluetooth = false;  // the camera has a non-empty uuid
  QString bluetoothText;      // "%s  (%s-%s)" of the camera's own settings
  bool hasRole = false;       // extern_enable is 1
  int cameraMode = 0;         // 0 main camera, other values auxiliary
};

// Once stop is requested no request is sent: a camera opened meanwhile is closed
// again (the result is then empty, or holds what was read before).
InfoQueryResult QueryCameraInfo(SdkApi& sdk, const QByteArray& address, const QByteArray& user,
                                const QByteArray& password, const std::stop_token& stop);
