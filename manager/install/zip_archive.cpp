/*
 * Reads a zip held wholly in memory: opening checks every central directory entry against the
 * Manager's limits and name rules, and one failure refuses the whole archive. minizip finds the
 * records through callbacks over the bytes, while the data itself is unpacked by unpack_zip_data.
 * open_file loads a file and hands its bytes to open, which fills two parallel lists, the public
 * entries and the private places; read then goes from an entry to its place by index. Bytes,
 * stream and reader live together in one heap record, since the reader keeps pointers into it.
 */
#include "manager/install/zip_archive.h"

#include <windows.h>

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "manager/install/zip_unpack.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

// General-purpose flag bits.
constexpr std::uint16_t kFlagEncrypted = 0x0001;
// Entries with this bit are refused with the same text as an unknown compression method.
constexpr std::uint16_t kFlagPatch = 0x0020;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
// The DOS attribute of a folder, in the low byte of the external attributes.
constexpr std::uint32_t kDosDirectory = 0x10;

// The archive's bytes as the reader sees them: a file that can only be read, whose every
// seek and read stays inside the bytes.
struct MemoryStream {
    // A view into Record::bytes, so that string must not change or move while the reader lives.
    std::string_view bytes;
    // Stays between 0 and bytes.size(): memory_read stops at the end and memory_seek refuses
    // anything beyond it. The subtraction in memory_read relies on this, as it would wrap
    // otherwise.
    std::uint64_t position = 0;
};

// The opaque pointer is the MemoryStream itself and doubles as the open stream, so nothing is
// allocated here and memory_close has nothing to free. A null result refuses any mode that writes.
voidpf ZCALLBACK memory_open(voidpf opaque, const void*, int mode) {
    return (mode & ZLIB_FILEFUNC_MODE_WRITE) != 0 ? nullptr : opaque;
}

// A read across the end is cut short rather than refused: with 100 bytes and position 96, a
// request for 10 copies 4 and returns 4. The caller sees the end of the data by the smaller count.
uLong ZCALLBACK memory_read(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* memory = static_cast<MemoryStream*>(stream);
    const std::uint64_t left = memory->bytes.size() - memory->position;
    const std::uint64_t count = std::min<std::uint64_t>(size, left);
    std::memcpy(buffer, memory->bytes.data() + memory->position, static_cast<std::size_t>(count));
    memory->position += count;
    return static_cast<uLong>(count);
}

uLong ZCALLBACK memory_write(voidpf, voidpf, const void*, uLong) {
    return 0;
}

ZPOS64_T ZCALLBACK memory_tell(voidpf, voidpf stream) {
    return static_cast<MemoryStream*>(stream)->position;
}

long ZCALLBACK memory_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* memory = static_cast<MemoryStream*>(stream);
    std::uint64_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = memory->position;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = memory->bytes.size();
            break;
        default:
            return -1;
    }
    // The reader moves backwards by adding a negative offset in unsigned arithmetic.
    const std::uint64_t target = base + offset;
    // One comparison guards both ends. From position 50 an offset of -10 wraps round to 40 and
    // passes; from position 10 an offset of -20 wraps to 2^64 - 10, larger than the size, and is
    // refused. The size itself is a valid target, where a read then returns 0. A refused seek
    // leaves the position as it was.
    if (target > memory->bytes.size()) return -1;
    memory->position = target;
    return 0;
}

int ZCALLBACK memory_close(voidpf, voidpf) {
    return 0;
}

int ZCALLBACK memory_error(voidpf, voidpf) {
    return 0;
}

// The reader's error codes in its own words.
std::string reader_error_text(int code) {
    switch (code) {
        case UNZ_ERRNO:
            return "the archive ends in the middle of a record";
        case UNZ_END_OF_LIST_OF_FILE:
            return "the central directory ends early";
        case UNZ_BADZIPFILE:
            return "a central directory record is damaged";
        case UNZ_PARAMERROR:
            return "the entry is not there";
        case UNZ_INTERNALERROR:
            return "internal error";
        case UNZ_CRCERROR:
            return "CRC-32 mismatch";
        default:
            return "error " + std::to_string(code);
    }
}

// Why the reader refused to open the bytes: it does not say, so look for the record it
// searches first (the end of central directory, within the last 64 KiB and 22 bytes).
std::string open_failure_text(std::string_view bytes) {
    constexpr std::string_view kEndRecord("PK\x05\x06", 4);
    // At most 65557 bytes from the end. The minimum keeps the subtraction below from wrapping for
    // short input: 100 bytes are searched whole, and empty input gives an empty window that finds
    // nothing.
    const std::size_t window = std::min<std::size_t>(bytes.size(), 0xFFFF + 22);
    if (bytes.substr(bytes.size() - window).find(kEndRecord) == std::string_view::npos) {
        return "failed finding central directory";
    }
    // The signature is there and the reader still refused, so the fault lies in what the record
    // says.
    return "the end of central directory record is damaged";
}

struct ReaderClose {
    void operator()(void* reader) const { unzClose(reader); }
};

// What the record keeps of a listed entry to unpack it later.
struct EntryPlace {
    // Where the entry stands in the central directory, not where its data starts. It lets read
    // jump straight to the entry instead of walking the list from the first one.
    unz64_file_pos position{};
    // The sizes, method and CRC as the central directory declares them, handed to unpack_zip_data.
    ZipData data;
};

// The call counts wide characters without writing them, and gives 0 for a malformed sequence. An
// empty name gives 0 too and so counts as invalid. The length check keeps the cast to int from
// overflowing.
bool valid_utf8_name(std::string_view name) {
    if (name.size() > 0x7FFFFFFF) return false;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                               static_cast<int>(name.size()), nullptr, 0) > 0;
}

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and compare
// below 0x80.
bool has_high_byte(std::string_view name) {
    return std::any_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

// Kept on the heap so that moving a ZipArchive moves one pointer and leaves these addresses alone:
// stream points into bytes, and the reader holds the address of stream. The order of the members
// counts as well: they are destroyed last to first, so the reader closes while stream and bytes
// still exist.
struct ZipArchive::Record {
    std::string bytes;
    MemoryStream stream;
    std::unique_ptr<void, ReaderClose> reader;
    std::vector<ZipEntry> entries;
    std::vector<EntryPlace> places;  // beside `entries`
};

// These are defined here because destroying the unique_ptr needs the complete Record. A
// default-made or moved-from archive has no record; entries() is then empty and read() fails with
// a text.
ZipArchive::ZipArchive() = default;
ZipArchive::ZipArchive(std::unique_ptr<Record> record) : record_(std::move(record)) {}
ZipArchive::ZipArchive(ZipArchive&& other) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept = default;
ZipArchive::~ZipArchive() = default;

const std::vector<ZipEntry>& ZipArchive::entries() const {
    // Gives the returned reference something lasting to refer to when there is no record.
    static const std::vector<ZipEntry> none;
    return record_ ? record_->entries : none;
}

// Compares exactly, case included, with names whose backslashes open() has turned into '/'.
// Folders are not listed, so they are not found. The pointer leads into entries() and can be
// passed to read().
const ZipEntry* ZipArchive::find(std::string_view name) const {
    for (const ZipEntry& entry : entries()) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

std::optional<ZipArchive> ZipArchive::open(std::string bytes, std::string& error) {
    auto record = std::make_unique<Record>();
    record->bytes = std::move(bytes);
    // Must follow the move above: the view has to point at the record's own buffer, not at the
    // parameter's.
    record->stream.bytes = record->bytes;

    zlib_filefunc64_def functions{};
    functions.zopen64_file = memory_open;
    functions.zread_file = memory_read;
    functions.zwrite_file = memory_write;
    functions.ztell64_file = memory_tell;
    functions.zseek64_file = memory_seek;
    functions.zclose_file = memory_close;
    functions.zerror_file = memory_error;
    functions.opaque = &record->stream;
    // The name is a dummy that memory_open ignores. The reader copies the function table, so a
    // local one is enough, but it keeps the opaque pointer to the stream.
    record->reader.reset(unzOpen2_64("memory", &functions));
    if (!record->reader) {
        error = i18n::format("not a zip archive ({0})", {open_failure_text(record->bytes)});
        return std::nullopt;
    }
    void* const reader = record->reader.get();

    unz_global_info64 global{};
    unzGetGlobalInfo64(reader, &global);
    // The count is the archive's own claim and includes folders. Checking it first bounds the loop
    // and the lists below.
    if (global.number_entry > kZipMaxEntries) {
        error =
            i18n::format("the archive has more than {0} entries", {std::to_string(kZipMaxEntries)});
        return std::nullopt;
    }

    std::uint64_t total = 0;
    std::set<std::string> folded;
    // The index counts folders too, so an entry's index is its place in the central directory and
    // can be larger than its place in entries().
    for (std::uint32_t index = 0; index < global.number_entry; ++index) {
        int status = index == 0 ? unzGoToFirstFile(reader) : unzGoToNextFile(reader);
        unz_file_info64 info{};
        std::string stored;
        // First the name's length, then the name (one byte more: the reader ends it with a
        // zero when there is room).
        if (status == UNZ_OK) {
            status = unzGetCurrentFileInfo64(reader, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        }
        if (status == UNZ_OK) {
            std::string buffer(info.size_filename + 1, '\0');
            status =
                unzGetCurrentFileInfo64(reader, &info, buffer.data(),
                                        static_cast<uLong>(buffer.size()), nullptr, 0, nullptr, 0);
            // Assigned by length, not up to the first zero, so a zero byte inside a name stays
            // visible to the checks below.
            stored.assign(buffer.data(), info.size_filename);
        }
        EntryPlace place;
        if (status == UNZ_OK) status = unzGetFilePos64(reader, &place.position);
        if (status != UNZ_OK) {
            error = i18n::format("entry {0} cannot be read ({1})",
                                 {std::to_string(index), reader_error_text(status)});
            return std::nullopt;
        }
        const auto flags = static_cast<std::uint16_t>(info.flag);

        // Either sign is enough: a trailing '/' or the DOS attribute. A trailing backslash alone
        // does not make a folder.
        const bool folder = stored.ends_with('/') || (info.external_fa & kDosDirectory) != 0;
        if (folder) {
            std::string_view rest = stored;
            // Takes off one separator, so "a/b/" is checked as "a/b".
            if (rest.ends_with('/') || rest.ends_with('\\')) rest.remove_suffix(1);
            const std::string reason = check_relative_path(rest);
            if (!reason.empty()) {
                error = "'" + stored + "' in the archive has " + reason;
                return std::nullopt;
            }
            // A folder must have an acceptable path but is not listed, and it adds nothing to the
            // total or to the set of names.
            continue;
        }

        const std::string reason = check_relative_path(stored);
        if (!reason.empty()) {
            error = "'" + stored + "' in the archive has " + reason;
            return std::nullopt;
        }
        std::string name = stored;
        std::replace(name.begin(), name.end(), '\\', '/');
        // Plain ASCII names pass without the flag. A name with "caf\xC3\xA9" needs both the UTF-8
        // flag and well-formed bytes, since without the flag its code page is unknown.
        if (has_high_byte(name) && ((flags & kFlagUtf8) == 0 || !valid_utf8_name(name))) {
            error = "'" + name + "' in the archive is not a UTF-8 name";
            return std::nullopt;
        }
        if ((flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0) {
            error = "'" + name + "' in the archive is encrypted";
            return std::nullopt;
        }
        if ((info.compression_method != 0 && info.compression_method != Z_DEFLATED) ||
            (flags & kFlagPatch) != 0) {
            error = "'" + name + "' in the archive uses a compression the Manager cannot read";
            return std::nullopt;
        }
        // This has to come before the sum: with each size bounded and the total checked after
        // every step, a forged size near 2^64 cannot wrap the total back to a small number.
        if (info.uncompressed_size > kZipMaxEntrySize) {
            error = "'" + name + "' in the archive is larger than " +
                    std::to_string(kZipMaxEntrySize / 1048576) + " MB";
            return std::nullopt;
        }
        total += info.uncompressed_size;
        if (total > kZipMaxTotalSize) {
            error = i18n::format("the archive unpacks to more than {0} MB",
                                 {std::to_string(kZipMaxTotalSize / 1048576)});
            return std::nullopt;
        }
        // Slashes are already unified, so "a\b" and "a/b" collide here as well as names that
        // differ in case.
        if (!folded.insert(fold_case(name)).second) {
            error = "'" + name + "' is in the archive twice (names differ only in case)";
            return std::nullopt;
        }
        place.data.method = static_cast<std::uint16_t>(info.compression_method);
        place.data.compressed_size = info.compressed_size;
        place.data.size = info.uncompressed_size;
        place.data.crc32 = static_cast<std::uint32_t>(info.crc);
        // Both lists grow in the same pass, and nothing is added to one alone; read() depends on
        // equal indexes.
        record->entries.push_back(ZipEntry{std::move(name), info.uncompressed_size, index});
        record->places.push_back(place);
    }

    // A second pass, because a file may be listed after the entries that need its name as a
    // folder. For "a/b/c.txt" it looks up "a" and then "a/b"; either one among the files makes the
    // archive impossible to unpack.
    for (const ZipEntry& entry : record->entries) {
        for (std::size_t slash = entry.name.find('/'); slash != std::string::npos;
             slash = entry.name.find('/', slash + 1)) {
            const std::string_view prefix = std::string_view(entry.name).substr(0, slash);
            if (folded.count(fold_case(prefix)) != 0) {
                error = "'" + std::string(prefix) + "' in the archive is both a file and a folder";
                return std::nullopt;
            }
        }
    }
    return ZipArchive(std::move(record));
}

std::optional<ZipArchive> ZipArchive::open_file(const std::filesystem::path& path,
                                                std::string& error) {
    // Other readers may share the file, but opening it for writing is refused while the handle is
    // open, so the size and the bytes belong together.
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        // Taken at once, before another call can replace the thread's last error.
        const DWORD code = GetLastError();
        error = i18n::format("cannot open {0} (error {1})",
                             {utf8_from_wide(path.native()), std::to_string(code)});
        return std::nullopt;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        error = i18n::format("cannot read {0}", {utf8_from_wide(path.native())});
        return std::nullopt;
    }
    // Checked before the buffer is allocated. The limit for unpacked data serves for the archive
    // file too, and it must stay below 4 GiB because the single ReadFile below takes a 32-bit
    // count.
    if (static_cast<std::uint64_t>(size.QuadPart) > kZipMaxTotalSize) {
        error = utf8_from_wide(path.filename().native()) + " is larger than " +
                std::to_string(kZipMaxTotalSize / 1048576) + " MB";
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD done = 0;
    // A short read counts as a failure, so open() does not get a buffer padded with zeros.
    if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) ||
        done != bytes.size()) {
        error = i18n::format("cannot read {0}", {utf8_from_wide(path.native())});
        return std::nullopt;
    }
    return open(std::move(bytes), error);
}

// The entry must be an element of this archive's entries(), not a copy, since it is recognised by
// its address. Though const, the call moves the shared reader and stream, so two reads of one
// archive must not overlap.
std::optional<std::string> ZipArchive::read(const ZipEntry& entry, std::string& error) const {
    const auto fail = [&](const std::string& why) {
        error = i18n::format("cannot unpack '{0}' ({1})", {entry.name, why});
        return std::nullopt;
    };
    if (!record_) return fail("the archive is empty");
    const std::vector<ZipEntry>& list = record_->entries;
    if (&entry < list.data() || &entry >= list.data() + list.size()) {
        return fail("the entry is not in this archive");
    }
    const EntryPlace& place = record_->places[static_cast<std::size_t>(&entry - list.data())];
    void* const reader = record_->reader.get();

    // The reader finds the data behind the entry's local header and checks that the header
    // agrees with the central directory; the unpacking is ours.
    int status = unzGoToFilePos64(reader, &place.position);
    // The last argument asks for raw mode: the local header is still checked, but the reader sets
    // up no decompression of its own.
    if (status == UNZ_OK) status = unzOpenCurrentFile2(reader, nullptr, nullptr, 1);
    if (status == UNZ_BADZIPFILE)
        return fail("its local header is missing or does not match the central directory");
    if (status != UNZ_OK) return fail(reader_error_text(status));
    // Has to be asked while the entry is open, as the reader gives 0 after closing. The offset
    // counts from the first byte of the archive, including any bytes in front of the zip.
    const ZPOS64_T start = unzGetCurrentFileZStreamPos64(reader);
    unzCloseCurrentFile(reader);
    // substr would throw for a start beyond the end. A start exactly at the end passes and gives
    // an empty view.
    if (start > record_->bytes.size()) return fail("the data lies outside the archive");

    std::string out;
    // The view runs to the end of the archive, past this entry's data; the declared compressed
    // size travels in place.data. An empty result means success.
    const std::string problem = unpack_zip_data(
        std::string_view(record_->bytes).substr(static_cast<std::size_t>(start)), place.data, out);
    if (!problem.empty()) return fail(problem);
    return out;
}

}  // namespace trevn::manager
