// An IPv4 address control: a line edit that takes a dotted quad of numbers 0 to 255
// (each number may be left empty) and yields the 32-bit address.
#pragma once

#include <QLineEdit>

#include <cstdint>

class IpAddressEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit IpAddressEdit(QWidget* parent = nullptr);

  // The address with the first number in the top byte; empty numbers count as 0.
  std::uint32_t address() const;
  // True when all four numbers are empty.
  bool isBlank() const;
  // Sets the four numbers from a 32-bit address (first number in the top byte).
  void setAddress(std::uint32_t address);
};
