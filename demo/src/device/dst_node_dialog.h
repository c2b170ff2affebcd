// "目的节点": the destination nodes of one camera (at most four), read when the
// dialog opens and written with one button, both by the camera's address. Runs on
// the user-interface thread.
#pragma once

#include "dialog_widgets.h"
#include "dst_node_logic.h"

#include <vector>

class QComboBox;
class QLineEdit;
class QTableWidget;
class IpAddressEdit;
class SdkApi;
class UiPrompts;

class CDstNodeDialog : public DemoDialog {
  Q_OBJECT
 public:
  CDstNodeDialog(SdkApi& sdk, UiPrompts& prompts, const QString& address, int handle,
                 QWidget* parent = nullptr);

  std::vector<DstNodeRow> rows() const;
  // Appends a row; false when the list holds four already.
  bool addRow(const DstNodeRow& row);

  void addNode();     // 1066
  void deleteNode();  // 1067
  void writeNodes();  // 1085

 private:
  // Widens the columns to their captions and cells, and the list to its columns.
  void fitList();
  SdkApi& sdk_;
  UiPrompts& prompts_;
  QString address_;
  IpAddressEdit* nodeAddress_;
  QComboBox* type_;
  QTableWidget* list_;
};
