// An IPv4 address control: a line edit that takes a dotted quad of numbers 0 to 255
// (each number may be left empty while typing). It hands on only whole addresses:
// four numbers of 0 to 255. Anything less (for example "192.168.1" or "10..1.")
// counts as an empty field, so a half-typed address never reaches a camera.
#pragma once

#include <QLineEdit>
#include <QString>

#include <cstdint>

class IpAddressEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit IpAddressEdit(QWidget* parent = nullptr);

  // The address as dotted text ("192.168.1.1") when the edit holds a whole
  // address, else an empty text.
  QString addressText() const;
  // The address with the first number in the top byte; 0 unless the edit holds a
  // whole address.
  std::uint32_t address() const;
  // True when the edit holds no whole address (nothing typed, or only part).
  bool lacksWholeAddress() const;
  // Sets the four numbers from a 32-bit address (first number in the top byte).
  void setAddress(std::uint32_t address);

  // Wide enough to show "255.255.255.255" whole.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  // The four numbers of a whole address; false otherwise.
  bool numbers(unsigned int out[4]) const;
  int widestAddressWidth() const;
};
