// The per-camera dialogs for the serial line, the on-screen display, the image and
// snapshot settings and the HTTP push server. Each is given the camera's login
// handle (0: none), reads the camera's settings when it opens and writes them back
// with one button; without a handle it opens with its defaults and its buttons do
// nothing. Failed reads at opening are silent.
#pragma once

#include "device_dialog_logic.h"
#include "dialog_widgets.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;
class SdkApi;
class UiPrompts;

// "串口参数": serial line, serial data and display boards.
class CSerialDialog : public DemoDialog {
  Q_OBJECT
 public:
  CSerialDialog(SdkApi& sdk, UiPrompts& prompts, int handle, QWidget* parent = nullptr);
  void writeSerial();  // 1014
  void sendData();     // 1015
  void writeBoards();  // 1017

 private:
  SdkApi& sdk_;
  UiPrompts& prompts_;
  int handle_;
  QComboBox* baud_;
  QComboBox* parity_;
  QComboBox* dataBits_;
  QComboBox* stopBits_;
  QLineEdit* data_;
  QCheckBox* hex_;
  QComboBox* protocol_;
  QCheckBox* enable_[3];
  QLineEdit* address_[3];
};

// "OSD配置".
class COSDCfgDialog : public DemoDialog {
  Q_OBJECT
 public:
  COSDCfgDialog(SdkApi& sdk, UiPrompts& prompts, int handle, QWidget* parent = nullptr);
  void write();  // 1048

 private:
  SdkApi& sdk_;
  UiPrompts& prompts_;
  int handle_;
  QCheckBox* dateEnable_;
  QComboBox* dateFormat_;
  QLineEdit* dateX_;
  QLineEdit* dateY_;
  QCheckBox* timeEnable_;
  QComboBox* timeFormat_;
  QLineEdit* timeX_;
  QLineEdit* timeY_;
  QCheckBox* textEnable_;
  QLineEdit* text_;
  QLineEdit* textX_;
  QLineEdit* textY_;
};

// "视频配置": image settings with sliders, snapshot quality and overlays, on-line
// detection and the special scene.
class CVedioCfgDialog : public DemoDialog {
  Q_OBJECT
 public:
  CVedioCfgDialog(SdkApi& sdk, UiPrompts& prompts, int handle, QWidget* parent = nullptr);
  void write();  // 1048

 private:
  SdkApi& sdk_;
  UiPrompts& prompts_;
  int handle_;
  QLineEdit* edits_[kVideoControlCount];
  QSlider* sliders_[kVideoControlCount];
  QLineEdit* quality_;
  QCheckBox* osd_;
  QCheckBox* areas_;
  QCheckBox* online_;
  QComboBox* scene_;
};

// "HTTP推送服务器配置": push server and registration heartbeat.
class CHttpServerDialog : public DemoDialog {
  Q_OBJECT
 public:
  CHttpServerDialog(SdkApi& sdk, UiPrompts& prompts, int handle, QWidget* parent = nullptr);
  void write();  // 1048

 private:
  void heartbeatClicked(int index, bool checked);

  SdkApi& sdk_;
  UiPrompts& prompts_;
  int handle_;
  QLineEdit* server_;
  QLineEdit* port_;
  QLineEdit* pushAddress_;
  QLineEdit* timeout_;
  QCheckBox* push_;
  QCheckBox* big_;
  QCheckBox* small_;
  QCheckBox* heartbeat_[3];  // 1020, 1010, 1011
  QLineEdit* cycle_;
  QLineEdit* heartbeatAddress_;
  QComboBox* smallMode_;
};
