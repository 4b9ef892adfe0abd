/*
 * Turns a code address into a function name or a line for a call-stack listing. Both public
 * functions go through locate(), which gets the object and its load base from dladdr(), then
 * searches that object's sorted symbols for the one covering the offset. Symbols are parsed once
 * per path and kept in a static map without a lock, so callers must stay on one thread. What
 * cannot be resolved comes back as empty fields, not as an error.
 */
#include "SymbolNames.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace host
{
namespace
{
// The start is the symbol's st_value, which locate() compares with an offset from the load base,
// not with an absolute address.
struct FunctionSymbol
{
    std::uintptr_t start = 0;
    std::uintptr_t size = 0;
    std::string name;
};

std::string demangle (const char* name)
{
    int status = 0;
    // __cxa_demangle allocates with malloc, hence free as the deleter. A name that is not mangled,
    // such as a C function's, fails with a non-zero status and is returned unchanged.
    std::unique_ptr<char, decltype (&std::free)> demangled (abi::__cxa_demangle (name, nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled != nullptr ? std::string (demangled.get()) : std::string (name);
}

/** The function symbols of one ELF file, sorted by address. */
std::vector<FunctionSymbol> readFunctionSymbols (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    std::vector<FunctionSymbol> symbols;

    // A file that could not be opened leaves no bytes and also ends here, with an empty list.
    if (bytes.size() < sizeof (Elf64_Ehdr) || std::memcmp (bytes.data(), ELFMAG, SELFMAG) != 0
        || bytes[EI_CLASS] != ELFCLASS64)
        return symbols;

    const auto* header = reinterpret_cast<const Elf64_Ehdr*> (bytes.data());
    if (header->e_shoff == 0 || header->e_shoff + header->e_shnum * sizeof (Elf64_Shdr) > bytes.size())
        return symbols;

    const auto* sections = reinterpret_cast<const Elf64_Shdr*> (bytes.data() + header->e_shoff);

    auto readTable = [&] (std::uint32_t type) {
        for (int index = 0; index < header->e_shnum; ++index)
        {
            const auto& table = sections[index];
            // A symbol table's sh_link is the section index of its string table, so it must be in
            // range before it is used below.
            if (table.sh_type != type || table.sh_link >= header->e_shnum)
                continue;

            const auto& names = sections[table.sh_link];
            if (table.sh_offset + table.sh_size > bytes.size() || names.sh_offset + names.sh_size > bytes.size())
                continue;

            const auto* entries = reinterpret_cast<const Elf64_Sym*> (bytes.data() + table.sh_offset);
            const auto count = table.sh_size / sizeof (Elf64_Sym);

            // A zero st_value marks a function imported from another object, which has no code
            // here to match.
            for (std::size_t i = 0; i < count; ++i)
                if (ELF64_ST_TYPE (entries[i].st_info) == STT_FUNC && entries[i].st_value != 0
                    && entries[i].st_name < names.sh_size)
                    symbols.push_back ({ entries[i].st_value, entries[i].st_size,
                                         demangle (bytes.data() + names.sh_offset + entries[i].st_name) });
        }
    };

    readTable (SHT_SYMTAB);
    if (symbols.empty())
        readTable (SHT_DYNSYM);

    std::sort (symbols.begin(), symbols.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
    return symbols;
}

const std::vector<FunctionSymbol>& symbolsOf (const std::string& path)
{
    static std::map<std::string, std::vector<FunctionSymbol>> cache;
    auto found = cache.find (path);
    // An empty result is cached too, so an unreadable file is not read again. Adding entries to a
    // std::map leaves earlier references valid.
    if (found == cache.end())
        found = cache.emplace (path, readFunctionSymbols (path)).first;
    return found->second;
}

struct Location
{
    std::string object;
    std::uintptr_t offset = 0;
    std::string function;
};

Location locate (const void* address)
{
    Dl_info info {};
    if (dladdr (address, &info) == 0 || info.dli_fname == nullptr)
        return {};

    Location location;
    location.object = info.dli_fname;
    location.offset = reinterpret_cast<std::uintptr_t> (address) - reinterpret_cast<std::uintptr_t> (info.dli_fbase);

    // Return addresses point just past the call; look up the call instruction itself.
    const auto lookup = location.offset - 1;
    const auto& symbols = symbolsOf (location.object);
    // This finds the first symbol starting after the lookup, so the one before it is the
    // candidate. With a function at 0x100 of size 0x40, offset 0x140 looks up 0x13f and matches;
    // offset 0x180 lies past its end and does not.
    auto after = std::upper_bound (symbols.begin(), symbols.end(), lookup,
                                   [] (std::uintptr_t value, const FunctionSymbol& symbol) { return value < symbol.start; });

    if (after != symbols.begin())
    {
        const auto& candidate = *std::prev (after);
        // A symbol of size 0 counts as one byte long, so it matches only at its exact start.
        if (lookup < candidate.start + std::max<std::uintptr_t> (candidate.size, 1))
            location.function = candidate.name;
    }

    if (location.function.empty() && info.dli_sname != nullptr)
        location.function = demangle (info.dli_sname);

    return location;
}
} // namespace

std::string functionNameAt (const void* address)
{
    return locate (address).function;
}

std::string describeAddress (const void* address)
{
    const auto location = locate (address);
    std::ostringstream text;

    if (location.object.empty())
        text << address;
    else
        text << location.object << " +0x" << std::hex << location.offset << std::dec << " " << location.function;

    return text.str();
}
} // namespace host
