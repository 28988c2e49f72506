/*
 * Converts between byte vectors and the space-separated hex text the tests write expectations in.
 * Hex parses text, ToHex renders bytes back, and Bytes copies a raw buffer into a vector.
 */
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// "1D 28 45" -> bytes; text in double quotes ("IN") stands for its ASCII codes.
inline std::vector<std::uint8_t> Hex(const std::string& text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
    } else if (text[i] == '"') {
      std::size_t end = text.find('"', i + 1);
      // The quoted run is copied byte for byte up to the next quote, and i then moves past that
      // quote.
      for (std::size_t k = i + 1; k < end; ++k) out.push_back(static_cast<std::uint8_t>(text[k]));
      i = end + 1;
    } else {
      // Each other token is read as exactly two hex digits, so "1D28" gives two bytes without a
      // space.
      out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
      i += 2;
    }
  }
  return out;
}

inline std::string ToHex(const std::vector<std::uint8_t>& bytes) {
  std::string s;
  char b[4];
  for (std::uint8_t v : bytes) {
    // "%02X " needs four chars with its NUL, which b holds exactly.
    std::snprintf(b, sizeof b, "%02X ", v);
    s += b;
  }
  // Drops the trailing space; no bytes gives "".
  if (!s.empty()) s.pop_back();
  return s;
}

inline std::vector<std::uint8_t> Bytes(const std::uint8_t* p, int n) {
  // A count of zero or less gives an empty vector without reading p.
  return n > 0 ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
}
