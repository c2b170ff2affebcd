// GB2312 <-> UTF-8 conversion with the SDK's own GB2312 table. Records and the
// application use GB2312; the cameras' JSON is UTF-8. The raw converters keep their
// C names; kxsdk::device::gb2312_to_utf8 / utf8_to_gb2312 (declared in aes.h) are
// the entry points the rest of the SDK calls.
#pragma once

#include <string>

// Number of cells in gb2uTable: GB2312 rows 1-9 and 16-87, 94 cells each.
constexpr int kGb2312TableSize = 7614;

extern "C" {

// Code point (UCS-2) of each GB2312 cell, U+FFFD where the cell is unassigned.
//   first 0xA1-0xA9: k = (first - 0xA1) * 94 + (second - 0xA1)
//   first 0xB0-0xF7: k = (first - 0xB0 + 9) * 94 + (second - 0xA1)
extern const unsigned short gb2uTable[kGb2312TableSize];

// Converts input_length bytes of GB2312 into output (output_size bytes of room) and
// always terminates the output with a NUL when output_size > 0. Bytes up to 0xA0 are
// copied; a byte from 0xA1 starts a pair that becomes three UTF-8 bytes (see
// encode.cpp for the forms of invalid pairs); a lone lead byte at the end of the
// input counts as a pair with an absent second byte. Stops early when the output is
// full. Returns the bytes written, without the NUL; 0 for null buffers or sizes <= 0.
int RGN_Gb2312_To_UTF8(char* output, int output_size, const char* input, int input_length);

// Converts input_length bytes of UTF-8 into GB2312 (output terminated as above).
// Bytes below 0xA0 are copied; a three-byte group becomes the GB2312 pair of its
// code point, or two NUL bytes when GB2312 has no such character (which ends the
// text for readers of NUL-terminated texts). A lead byte of a longer sequence
// (0xF0 and above) consumes that whole sequence as one unmappable character. Stops
// when the output is full or when fewer input bytes remain than a group needs.
// Returns the bytes written, without the final NUL.
int RGN_UTF8_To_Gb2312(char* output, int output_size, const char* input, int input_length);

}  // extern "C"

// True when every byte below 0x80 stands alone and every other byte belongs to a
// complete sequence of a lead byte 0xE0-0xFD and its 0x80-0xBF continuation bytes
// (lead 0xE0-0xEF: 2, 0xF0-0xF7: 3, 0xF8-0xFB: 4, 0xFC-0xFD: 5). Two-byte leads
// 0xC0-0xDF, stray continuation bytes and 0xFE/0xFF fail: GB2312 pairs that happen
// to look like two-byte UTF-8 are not taken for UTF-8.
bool IsUtf8String(std::string text);

// Converts input into output (replaced) through the raw converters. Return 1, or 0
// (output empty) for an input too long for the converters' int sizes.
int Gb2312ToUtf8(std::string& output, std::string input);
int Utf8ToGb2312(std::string& output, std::string input);
