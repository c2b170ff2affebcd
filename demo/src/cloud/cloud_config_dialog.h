// "配置云端识别": the three cloud credential texts, edited in memory only.
#pragma once

#include <QDialog>

class QLineEdit;
class UiPrompts;

class CCloudCfg : public QDialog {
  Q_OBJECT
 public:
  // The texts are read now and written by "保存配置"; a null pointer leaves its
  // edit empty and is not written.
  CCloudCfg(UiPrompts& prompts, QString* keyId, QString* keySecret, QString* appId,
            QWidget* parent = nullptr);

  void save();

 private:
  UiPrompts& prompts_;
  QString* key_id_;
  QString* key_secret_;
  QString* app_id_;
  QLineEdit* key_id_edit_;
  QLineEdit* key_secret_edit_;
  QLineEdit* app_id_edit_;
};
