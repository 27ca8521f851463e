// Fortran-style edit formatting of numbers, the one place where numbers are
// turned into fixed-width texts.
//
// Conventions shared by every descriptor:
//  - a value that does not fit its field gives the field full of asterisks;
//  - the zero before the decimal point of a magnitude below 1 is written only
//    when the field has room for it;
//  - rounding is decimal and exact; an exact half-way value rounds away from zero;
//  - a value that rounds to zero is written without a minus sign.
#pragma once

#include <string>
#include <string_view>

namespace tidra {

// Fw.d: fixed point, d decimals, right-justified in w characters.
std::string FormatF(double value, int w, int d);
// Iw: decimal integer, right-justified.
std::string FormatI(long long value, int w);
// Ew.d or Ew.dEe: 0.ddddE+xx form with d significant digits. With e == 0 the
// exponent takes two digits after the E, or three with no E above 99.
std::string FormatE(double value, int w, int d, int e = 0);
// Gw.d or Gw.dEe: F form followed by blanks for magnitudes from 0.1 up to 10**d,
// E form otherwise.
std::string FormatG(double value, int w, int d, int e = 0);

// The same fields added to the end of out, which allocates nothing while out
// has the room (a line written into a buffer kept for it).
void AppendF(std::string& out, double value, int w, int d);
void AppendI(std::string& out, long long value, int w);
void AppendE(std::string& out, double value, int w, int d, int e = 0);

// Applies an edit descriptor given as text: "(f10.4)", "F8.2", "(i10)",
// "(e20.12e3)", "(g15.7)". Letters may be of either case. An unknown descriptor
// returns an empty text.
std::string FormatEdit(std::string_view descriptor, double value);

// List-directed (free-format) write of a 4-byte real, from the shortest decimal
// that reads back as the same value (0.05 is written as 5.0000000E-02): 15 characters, seven
// significant digits in fixed point (right-aligned in 11, then four blanks) for
// magnitudes from 0.1 below 10**7, otherwise d.dddddddE+xx right-aligned in 15.
std::string ListReal4(float value);
// Free-format write of an 8-byte real: 17 significant digits, in fixed point
// for magnitudes from 0.1 below 10**17, otherwise d.dddddddddddddddE+xxx.
std::string ListReal8(double value);
// The shortest text that reads back as the same 4-byte real (no padding;
// an exponent written with an upper-case E).
std::string ShortestReal4(float value);
// List-directed write of an integer: its decimal digits, minus sign when negative.
std::string ListInteger(long long value);

}  // namespace tidra
