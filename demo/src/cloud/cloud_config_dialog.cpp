/*
 * Shows the three cloud credential texts in line edits. The edits are filled from the caller's
 * strings when the dialog is built, and each click of the save button copies them back and then
 * shows a confirming message box. The dialog keeps raw pointers to the caller's strings, so those
 * strings must outlive it. Saving does not close the dialog.
 */
#include "cloud_config_dialog.h"

#include "core/demo_constants.h"
#include "widgets/ui_prompts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CCloudCfg::CCloudCfg(UiPrompts& prompts, QString* keyId, QString* keySecret, QString* appId,
                     QWidget* parent)
    : QDialog(parent), prompts_(prompts), key_id_(keyId), key_secret_(keySecret), app_id_(appId) {
  setObjectName(QStringLiteral("id151"));
  setWindowTitle(QStringLiteral("配置云端识别"));
  // Every widget gets "id" plus its number as its object name: 1144 gives "id1144".
  auto edit = [this](int id) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QStringLiteral("id%1").arg(id));
    return e;
  };
  auto* group = new QGroupBox(QStringLiteral("AccessKey"), this);
  group->setObjectName(QStringLiteral("id1141"));
  key_id_edit_ = edit(1144);
  key_secret_edit_ = edit(1145);
  key_secret_edit_->setEchoMode(QLineEdit::Password);
  app_id_edit_ = edit(1147);
  auto* keys = new QGridLayout(group);
  keys->addWidget(new QLabel(QStringLiteral("ID"), group), 0, 0);
  keys->addWidget(key_id_edit_, 0, 1);
  keys->addWidget(new QLabel(QStringLiteral("Secret"), group), 1, 0);
  keys->addWidget(key_secret_edit_, 1, 1);
  auto* save = new QPushButton(QStringLiteral("保存配置"), this);
  save->setObjectName(QStringLiteral("id1148"));
  // Not auto-default, so pressing Enter in an edit does not press the save button.
  save->setAutoDefault(false);
  auto* layout = new QGridLayout(this);
  layout->addWidget(group, 0, 0, 1, 2);
  layout->addWidget(new QLabel(QStringLiteral("应用ID"), this), 1, 0);
  layout->addWidget(app_id_edit_, 1, 1);
  layout->addWidget(save, 2, 1);
  connect(save, &QPushButton::clicked, this, &CCloudCfg::save);

  if (key_id_ != nullptr) key_id_edit_->setText(*key_id_);
  if (key_secret_ != nullptr) key_secret_edit_->setText(*key_secret_);
  if (app_id_ != nullptr) app_id_edit_->setText(*app_id_);
}

void CCloudCfg::save() {
  // Each text is written back only through a non-null pointer, and the confirming message follows
  // even when all three pointers are null.
  if (key_id_ != nullptr) *key_id_ = key_id_edit_->text();
  if (key_secret_ != nullptr) *key_secret_ = key_secret_edit_->text();
  if (app_id_ != nullptr) *app_id_ = app_id_edit_->text();
  prompts_.Message(this, QStringLiteral("配置成功"), QString::fromLatin1(kAppName));
}
