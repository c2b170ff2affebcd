// Destination nodes of the node dialog: type texts, positions and the node array,
// free of widgets.
#pragma once

#include "kxBaylineSdk.h"

#include <QString>

#include <vector>

inline constexpr int kMaxDstNodes = 4;

struct DstNodeRow {
  QString address;
  QString type;
};

// The type text of a node position read from the camera: 0, 1, 2, else "未定义位置".
QString DstNodeTypeText(int pos);
// The position written for a type text: 0, 1, 2, 3 ("未定义位置"), 0 for any other.
int DstNodePos(const QString& type);
// The selectable type texts, in list order.
QStringList DstNodeTypeTexts();

// The rows of the nodes read (at most four, those with an address).
std::vector<DstNodeRow> RowsFromNodes(const KX_DEVICE_DST_NODE* nodes, int count);
// The zeroed array of four nodes filled from the first four rows (addresses cut to
// 31 bytes).
void NodesFromRows(const std::vector<DstNodeRow>& rows, KX_DEVICE_DST_NODE (&nodes)[kMaxDstNodes]);

// The message for a write's result: -1 and 11 (a repeated node, or the camera's
// own address, nothing was sent) are failures.
QString DstNodeWriteMessage(int result);
