#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// An IPv4 address as the program takes it wherever a user, a stored setting,
// a port name or a command line gives one: four decimal parts separated by
// dots, "192.168.0.5". Plain functions without state; none blocks.

// The four parts in the order written, which is network byte order.
using DottedAddressBytes = std::array<std::uint8_t, 4>;

// True when text is exactly four parts separated by single dots, each part
// one to three decimal digits worth 0 to 255, and nothing else: no blank,
// sign, empty part, hexadecimal or shortened form ("10.1" is no address). A
// leading zero does not make a part octal: "010" is ten, as the address
// field shows it. On success bytes takes the parts; otherwise it is left
// unchanged.
[[nodiscard]] bool ParseDottedAddress(std::string_view text, DottedAddressBytes& bytes);

// The plain text of an address, without leading zeros ("192.168.1.10").
std::string DottedAddressText(const DottedAddressBytes& bytes);
