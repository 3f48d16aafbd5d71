#pragma once
// Folders and files in a share as the SMB server will report them: size, last-write
// time and DOS attribute bits. Everything is readable by the Unix accounts the test
// users log on as (folders 0755, files 0644).
//
// The DOS attributes are stored where Samba keeps them, the user.DOSATTRIB extended
// attribute (the version 5 form Samba writes itself); the server then reports them
// in listings exactly (folders get the directory bit from the server). A file
// without them is reported as NORMAL (0x80).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace findlark::lab {

enum : std::uint32_t {
    kDosReadOnly = 0x01,
    kDosHidden = 0x02,
    kDosSystem = 0x04,
    kDosDirectory = 0x10,
    kDosArchive = 0x20,
    kDosNormal = 0x80,
};

using TFileTime = std::chrono::system_clock::time_point;

struct TFileSpec {
    std::uint64_t Size = 0;                     // the content is that many zero bytes
    std::optional<TFileTime> Modified{};        // empty: now
    std::optional<std::uint32_t> Attributes{};  // empty: none stored
};

struct TFolderSpec {
    std::optional<TFileTime> Modified{};
    std::optional<std::uint32_t> Attributes{};
};

// Makes a folder (and missing parents); raises on failure.
void MakeFolder(const std::filesystem::path& path, const TFolderSpec& details = {});
// Makes or replaces a file (and missing parent folders); raises on failure.
void MakeFile(const std::filesystem::path& path, const TFileSpec& details = {});

void SetDosAttributes(const std::filesystem::path& path, std::uint32_t attributes);
void SetModified(const std::filesystem::path& path, TFileTime time);

// A tree of `folders` folders below root ("folder0000" ...), each with
// `filesPerFolder` files ("file0000.dat" ...) of the size, made as fast as the file
// system allows: 100,000 files in 1,000 folders take a few seconds.
void MakeTree(const std::filesystem::path& root, int folders, int filesPerFolder, std::uint64_t fileSize = 0);

// The value of the user.DOSATTRIB attribute for these bits.
std::string DosAttributeBlob(std::uint32_t attributes);

}  // namespace findlark::lab
