#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The address of a global variable of an AVR program in the chip's data space, read from the
// ELF file's symbol table (the linker puts data at 0x800000 and up).
std::optional<std::uint16_t> dataAddressOf(const std::string &elfPath, const std::string &symbol);
