/*
 * Shows a login form for one camera and, on the default button, tries to open that camera through
 * the SDK. Port starts at "80" and user and password come prefilled from the settings. The user
 * name and password are encoded to GB2312 bytes before the SDK sees them. A nonzero handle is kept
 * and accepts the dialog. Any other outcome shows a message and leaves the dialog open for another
 * try, so callers read handle() and port() once exec returns.
 */
#include "login_dialog.h"

#include "core/demo_constants.h"
#include "core/demo_settings.h"
#include "widgets/demo_utils.h"
#include "widgets/gb_text.h"
#include "widgets/ip_address_edit.h"
#include "sdk/sdk_api.h"
#include "widgets/ui_prompts.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CLoginDialog::CLoginDialog(SdkApi& sdk, UiPrompts& prompts, const DemoSettings& settings,
                           QWidget* parent)
    : QDialog(parent), sdk_(sdk), prompts_(prompts) {
  setObjectName(QStringLiteral("id137"));
  setWindowTitle(QStringLiteral("登录界面"));

  address_ = new IpAddressEdit(this);
  address_->setObjectName(QStringLiteral("id1016"));
  port_edit_ = new QLineEdit(QStringLiteral("80"), this);
  port_edit_->setObjectName(QStringLiteral("id1002"));
  user_ = new QLineEdit(settings.User(), this);
  user_->setObjectName(QStringLiteral("id1003"));
  password_ = new QLineEdit(settings.Password(), this);
  password_->setObjectName(QStringLiteral("id1004"));
  password_->setEchoMode(QLineEdit::Password);
  login_button_ = new QPushButton(QStringLiteral("登录"), this);
  login_button_->setObjectName(QStringLiteral("id1068"));
  // As the dialog's default button, Enter in any field runs login().
  login_button_->setDefault(true);

  auto* form = new QFormLayout;
  const struct {
    const char* label;
    const char* name;
    QWidget* field;
  } rows[] = {{"ip:", "label1016", address_},
              {"端口:", "label1002", port_edit_},
              {"用户名:", "label1003", user_},
              {"密码:", "label1004", password_}};
  // Each label gets the name "label" plus the number in its field's own name, so label and field
  // can be paired by name.
  for (const auto& row : rows) {
    auto* label = new QLabel(QString::fromUtf8(row.label), this);
    label->setObjectName(QLatin1String(row.name));
    form->addRow(label, row.field);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(login_button_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);

  connect(login_button_, &QPushButton::clicked, this, &CLoginDialog::login);
}

void CLoginDialog::setAddressText(const QString& address) { address_->setText(address); }

void CLoginDialog::login() {
  // Only a whole address is tried; a partial one fails as a refused login.
  const QByteArray address = address_->addressText().toLatin1();
  // Read before the encoding checks, so port() reports the tried port even when the login stops at
  // an encoding error.
  port_ = ReadDecimal(port_edit_->text());
  QByteArray user;
  QByteArray password;
  QString error;
  // The second Encode runs only if the first succeeded, so the message names the first field that
  // could not be encoded and no SDK call is made.
  if (!GbText::Encode(user_->text(), QStringLiteral("用户名"), &user, &error) ||
      !GbText::Encode(password_->text(), QStringLiteral("密码"), &password, &error)) {
    prompts_.Message(this, error, QString::fromLatin1(kAppName));
    return;
  }
  // With no whole address the SDK is not called: handle 0 takes the same refused-login path below.
  const int handle =
      address.isEmpty() ? 0 : sdk_.Open(address.constData(), port_, user.constData(), password.constData());
  if (handle != 0) {
    // Set only on success, so a failed try never overwrites an earlier handle.
    handle_ = handle;
    accept();
    return;
  }
  prompts_.Message(this, QStringLiteral("登录失败"), QString::fromLatin1(kAppName));
}
