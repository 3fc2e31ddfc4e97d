/*
 * Finds a variable by walking the ELF file's sections with libelf and comparing names in its
 * symbol table; an unreadable file and an unknown name both end in nullopt.
 */
#include "ElfSymbol.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

std::optional<std::uint16_t> dataAddressOf(const std::string &elfPath, const std::string &symbol)
{
    // libelf wants the version agreed before elf_begin, which fails otherwise.
    if (elf_version(EV_CURRENT) == EV_NONE)
        return std::nullopt;
    const int fd = ::open(elfPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::uint16_t> found;
    if (Elf *elf = elf_begin(fd, ELF_C_READ, nullptr)) {
        for (Elf_Scn *scn = nullptr; !found && (scn = elf_nextscn(elf, scn));) {
            GElf_Shdr shdr;
            if (!gelf_getshdr(scn, &shdr) || shdr.sh_type != SHT_SYMTAB || shdr.sh_entsize == 0)
                continue;
            Elf_Data *data = elf_getdata(scn, nullptr);
            for (size_t i = 0; data && i < shdr.sh_size / shdr.sh_entsize; ++i) {
                GElf_Sym sym;
                if (!gelf_getsym(data, int(i), &sym) || GELF_ST_TYPE(sym.st_info) != STT_OBJECT)
                    continue;
                const char *name = elf_strptr(elf, shdr.sh_link, sym.st_name);
                // The upper bound keeps the difference within 16 bits: 0x800100 yields 0x0100,
                // while 0x810000, where EEPROM symbols begin, is passed over.
                if (name && symbol == name && sym.st_value >= 0x800000 && sym.st_value < 0x810000) {
                    found = std::uint16_t(sym.st_value - 0x800000);
                    break;
                }
            }
        }
        elf_end(elf);
    }
    ::close(fd);
    return found;
}
