/*
 * Opens one camera, reads its Bluetooth beacon and its role, then closes it. The stop token is
 * checked between SDK calls, so a cancelled query returns early and closes any handle it opened.
 */
#include "info_query.h"

#include "core/device_store.h"
#include "widgets/gb_text.h"
#include "sdk/sdk_api.h"

InfoQueryResult QueryCameraInfo(SdkApi& sdk, const QByteArray& address, const QByteArray& user,
                                const QByteArray& password, const std::stop_token& stop) {
  InfoQueryResult result;
  if (stop.stop_requested()) return result;
  const int handle = sdk.Open(address.constData(), 80, user.constData(), password.constData());
  // opened stays false, so the caller gets an empty result.
  if (handle == 0) return result;
  if (stop.stop_requested()) {
    sdk.Close(handle);
    return result;
  }
  result.opened = true;
  KX_IBC_PARAMETER ibc{};
  if (sdk.GetIbcParamter(handle, &ibc) == 0) {
    const QString uuid = GbText::Decode(ibc.uuid, sizeof ibc.uuid);
    // An empty uuid leaves hasBluetooth false and bluetoothText unset.
    if (!uuid.isEmpty()) {
      result.hasBluetooth = true;
      result.bluetoothText = BluetoothTextReported(uuid, ibc.major, ibc.minor);
    }
  }
  int cameraMode = 0;
  int externEnable = 0;
  // The role counts only when the call succeeds and the external enable is exactly 1. Any other
  // value leaves hasRole false.
  if (!stop.stop_requested() && sdk.GetModeCfg(handle, &cameraMode, &externEnable) == 0 && externEnable == 1) {
    result.hasRole = true;
    result.cameraMode = cameraMode;
  }
  sdk.Close(handle);
  return result;
}
