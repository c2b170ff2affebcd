/*
 * Converts between the camera's node records and the table's text rows: a position maps to a type
 * text by its index in DstNodeTypeTexts, and back again. Reading keeps only nodes with an address;
 * writing zero-fills all four records before copying.
 */
#include "dst_node_logic.h"

#include "device_dialog_logic.h"

#include <QStringList>

#include <cstring>

QStringList DstNodeTypeTexts() {
  return {QStringLiteral("直行设备"), QStringLiteral("左转向设备"), QStringLiteral("右转向设备")};
}

QString DstNodeTypeText(int pos) {
  const QStringList texts = DstNodeTypeTexts();
  if (pos >= 0 && pos < texts.size()) return texts[pos];
  // Negative positions and those from 3 up all show the same text, which DstNodePos maps back to
  // 3.
  return QStringLiteral("未定义位置");
}

int DstNodePos(const QString& type) {
  const int index = static_cast<int>(DstNodeTypeTexts().indexOf(type));
  if (index >= 0) return index;
  if (type == QStringLiteral("未定义位置")) return 3;
  // Unknown text falls back to 0, the first type.
  return 0;
}

std::vector<DstNodeRow> RowsFromNodes(const KX_DEVICE_DST_NODE* nodes, int count) {
  std::vector<DstNodeRow> rows;
  for (int i = 0; i < count && i < kMaxDstNodes; ++i) {
    const QString address = FieldText(nodes[i].s_addr, sizeof nodes[i].s_addr);
    // An empty address marks an unused slot.
    if (address.isEmpty()) continue;
    rows.push_back({address, DstNodeTypeText(nodes[i].pos)});
  }
  return rows;
}

void NodesFromRows(const std::vector<DstNodeRow>& rows, KX_DEVICE_DST_NODE (&nodes)[kMaxDstNodes]) {
  // Zeroing first leaves unused records empty, and because at most size-1 bytes are copied, each
  // address keeps a terminating zero byte.
  std::memset(nodes, 0, sizeof nodes);
  for (std::size_t i = 0; i < rows.size() && i < static_cast<std::size_t>(kMaxDstNodes); ++i) {
    const QByteArray address = rows[i].address.toLatin1().left(static_cast<int>(sizeof nodes[i].s_addr) - 1);
    std::memcpy(nodes[i].s_addr, address.constData(), static_cast<std::size_t>(address.size()));
    nodes[i].pos = static_cast<uint16_t>(DstNodePos(rows[i].type));
  }
}

QString DstNodeWriteMessage(int result) {
  // Any other result, other negative values included, counts as saved.
  if (result == -1 || result == 11) return QStringLiteral("保存目的节点失败");
  return QStringLiteral("保存目的节点成功");
}
