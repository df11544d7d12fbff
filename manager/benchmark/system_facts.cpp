// The system facts of a benchmark report: processor, memory, drives, Windows build and the
// antivirus products. Each query that fails leaves its fact at the default.
#include <windows.h>

#include <oleauto.h>
#include <wbemcli.h>
#include <winioctl.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/plan/playset.h"
#include "manager/benchmark/benchmark_environment.h"

namespace trevn::manager {
namespace {

constexpr const char* kUnknownDrive = "unknown";

// Releases a COM interface when it goes.
template <typename T>
struct ComPointer {
    // Not copyable, because two owners would release the same reference twice. out() is meant for
    // a pointer that is still null: filling it again would lose the reference it holds.
    T* value = nullptr;
    ComPointer() = default;
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    ~ComPointer() {
        if (value != nullptr) value->Release();
    }
    T** out() { return &value; }
    T* operator->() const { return value; }
};

// Ends the thread's COM use when its start succeeded.
struct ComApartment {
    // S_FALSE, given when the thread already uses COM in this mode, counts as success and needs
    // its own CoUninitialize. A failure, such as a thread already set to another mode, must not be
    // balanced by one.
    bool started = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    ComApartment() = default;
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (started) CoUninitialize();
    }
};

// Frees a BSTR when it goes.
struct OwnedBstr {
    BSTR value;
    // The WMI calls below take BSTR, which carries its length in front of the text, so a plain
    // wide literal would not do. SysFreeString accepts null, so a failed allocation needs no check
    // in the destructor.
    explicit OwnedBstr(const wchar_t* text) : value(SysAllocString(text)) {}
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
    ~OwnedBstr() { SysFreeString(value); }
};

std::uint64_t installed_memory_kib() {
    ULONGLONG kib = 0;
    // Reports what is fitted, in KiB. The fallback reports the bytes Windows can use, hence the
    // division by 1024, and may come out a little lower.
    if (GetPhysicallyInstalledSystemMemory(&kib)) return kib;
    MEMORYSTATUSEX status{};
    // Windows requires the size to be set before the call, or the call fails.
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) return status.ullTotalPhys / 1024;
    return 0;
}

std::int32_t windows_build_number() {
    using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);
    // RtlGetVersion gives the real build, while GetVersionEx answers according to the program's
    // manifest. ntdll is loaded in every Windows process and GetModuleHandleW adds no reference,
    // so nothing has to be freed.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return 0;
    const auto call = reinterpret_cast<RtlGetVersionCall>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (call == nullptr) return 0;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (call(&info) != 0) return 0;
    return static_cast<std::int32_t>(info.dwBuildNumber);
}

// The path, or its nearest parent that exists; the last parent tried when none does.
std::filesystem::path nearest_existing(std::filesystem::path path) {
    // Each round drops the last part, so the loop ends: a relative path runs empty and a root is
    // its own parent. With only D:\games present, D:\games\workshop\content gives D:\games. A path
    // that cannot be checked counts as missing.
    for (;;) {
        std::error_code error;
        if (std::filesystem::exists(path, error) && !error) return path;
        const std::filesystem::path parent = path.parent_path();
        if (parent.empty() || parent == path) return path;
        path = parent;
    }
}

}  // namespace

std::string cpu_name() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return "unknown";
    }
    wchar_t buffer[256] = {};  // 512 bytes
    // One character of the zeroed buffer is held back, because a registry string may be stored
    // without its NUL. That leaves 510 bytes or 255 characters; a longer value fails the query and
    // gives "unknown".
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    const LONG status = RegQueryValueExW(key, L"ProcessorNameString", nullptr, &type,
                                         reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return "unknown";
    const std::wstring_view value(buffer, wcsnlen(buffer, size / sizeof(wchar_t)));
    const std::string name = clean_fact_text(utf8_from_wide(value));
    return name.empty() ? "unknown" : name;
}

// Rounds to the nearest GiB by adding half of one: 16700000 KiB + 524288 = 17224288, divided by
// 1048576 gives 16. The clamp turns 0, the answer when memory could not be read, into 1.
std::int32_t ram_gb_of(std::uint64_t kib) {
    const std::uint64_t gb = (kib + 524288) / 1048576;
    return static_cast<std::int32_t>(std::clamp<std::uint64_t>(gb, 1, 4096));
}

// The bus decides first, because NVMe, USB, card and virtual drives are named without regard to
// the seek penalty. After that a known penalty means "hdd" on the remaining buses. SATA without a
// penalty is "sata_ssd", but SATA with the penalty unknown is "other"; only bus 0 with the penalty
// unknown is "unknown".
std::string drive_kind_of(std::uint32_t bus_type, bool seek_penalty_known, bool seek_penalty) {
    if (bus_type == BusTypeNvme) return "nvme";
    // The range relies on the order of the Windows enum, where SD, MMC, virtual and file-backed
    // virtual follow one another.
    if (bus_type == BusTypeUsb || (bus_type >= BusTypeSd && bus_type <= BusTypeFileBackedVirtual)) {
        return "other";
    }
    if (seek_penalty_known && seek_penalty) return "hdd";
    if (seek_penalty_known && (bus_type == BusTypeAta || bus_type == BusTypeRAID ||
                               bus_type == BusTypeSas || bus_type == BusTypeSata)) {
        return "sata_ssd";
    }
    if (seek_penalty_known || bus_type != 0) return "other";
    return kUnknownDrive;
}

std::string drive_kind(const std::filesystem::path& path) {
    if (path.empty()) return kUnknownDrive;
    wchar_t mount[MAX_PATH] = {};
    wchar_t volume[MAX_PATH] = {};
    if (!GetVolumePathNameW(path.c_str(), mount, MAX_PATH) ||
        !GetVolumeNameForVolumeMountPointW(mount, volume, MAX_PATH)) {
        return kUnknownDrive;
    }
    std::wstring device(volume);
    // The volume name ends in a backslash, and with it CreateFileW would open the root folder and
    // not the volume.
    if (!device.empty() && device.back() == L'\\') device.pop_back();
    // Access 0 is enough for these property queries and needs no administrator rights, which
    // reading the volume would.
    const UniqueHandle handle(CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
    if (!handle) return kUnknownDrive;

    std::uint32_t bus_type = 0;
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    STORAGE_DESCRIPTOR_HEADER header{};
    DWORD returned = 0;
    // Asked twice: the first call fetches only the header to learn the full size, the second fills
    // a buffer of that size. BusType is read only when the returned bytes reach past it; otherwise
    // bus_type stays 0.
    if (DeviceIoControl(handle.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &header,
                        sizeof header, &returned, nullptr) &&
        header.Size >= 40) {
        std::vector<std::uint8_t> buffer(header.Size);
        if (DeviceIoControl(handle.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                            buffer.data(), header.Size, &returned, nullptr) &&
            returned >= offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) + sizeof(STORAGE_BUS_TYPE)) {
            bus_type = static_cast<std::uint32_t>(
                reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buffer.data())->BusType);
        }
    }

    query.PropertyId = StorageDeviceSeekPenaltyProperty;
    DEVICE_SEEK_PENALTY_DESCRIPTOR penalty{};
    returned = 0;
    // A failed or short answer counts as not known and not as "no penalty", or a hard disk that
    // does not answer could pass for an SSD.
    const bool penalty_known =
        DeviceIoControl(handle.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &penalty,
                        sizeof penalty, &returned, nullptr) &&
        returned > 11;
    return drive_kind_of(bus_type, penalty_known, penalty_known && penalty.IncursSeekPenalty);
}

std::filesystem::path workshop_content_folder(const std::filesystem::path& game_folder,
                                              const std::filesystem::path& user_folder) {
    const Playset playset = read_enabled_mods(user_folder);
    // The first enabled mod with both a workshop id and a folder shows where the content lies, as
    // its parent folder.
    for (const EnabledMod& mod : playset.mods) {
        if (!mod.workshop_id.empty() && !mod.folder.empty()) return mod.folder.parent_path();
    }
    // Without such a mod the place follows from the library layout: D:\lib\steamapps\common\game
    // leads to D:\lib\steamapps\workshop\content\236850. The folder need not exist.
    return game_folder.parent_path().parent_path() / L"workshop" / L"content" / L"236850";
}

std::vector<std::string> antivirus_names() {
    std::vector<std::string> names;
    // Declared before the interfaces, so it is destroyed after them: they must be released while
    // COM is still running on this thread.
    const ComApartment apartment;
    ComPointer<IWbemLocator> locator;
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(locator.out())))) {
        return names;
    }
    ComPointer<IWbemServices> services;
    const OwnedBstr space(L"ROOT\\SecurityCenter2");
    if (FAILED(locator->ConnectServer(space.value, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                      services.out()))) {
        return names;
    }
    // WMI needs a proxy that lets it impersonate the caller; without this the query can be
    // refused.
    if (FAILED(CoSetProxyBlanket(services.value, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                 RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                 EOAC_NONE))) {
        return names;
    }
    ComPointer<IEnumWbemClassObject> products;
    const OwnedBstr language(L"WQL");
    const OwnedBstr query(L"SELECT displayName FROM AntiVirusProduct");
    // The call returns before the query is done, so a failure may show only in Next. The result
    // can be walked once, forward.
    if (FAILED(services->ExecQuery(language.value, query.value,
                                   WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                   products.out()))) {
        return names;
    }
    // Stops at eight different names; repeated or empty ones do not count towards the limit.
    while (names.size() < 8) {
        ComPointer<IWbemClassObject> product;
        ULONG count = 0;
        // Waits up to 5000 ms for each product. A timeout and the end of the list are success
        // codes, so the count has to be checked as well.
        if (FAILED(products->Next(5000, 1, product.out(), &count)) || count == 0) break;
        VARIANT value;
        VariantInit(&value);
        if (SUCCEEDED(product->Get(L"displayName", 0, &value, nullptr, nullptr)) &&
            value.vt == VT_BSTR && value.bstrVal != nullptr) {
            const std::string name = clean_fact_text(utf8_from_wide(value.bstrVal));
            if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(name);
            }
        }
        // Frees the text that Get allocated, of which name is a separate copy. Thanks to
        // VariantInit this is also correct when Get failed.
        VariantClear(&value);
    }
    return names;
}

// The facts are gathered one after another on the calling thread, which the antivirus query can
// hold up for seconds.
SystemFacts system_facts(const std::filesystem::path& game_folder,
                         const std::filesystem::path& user_folder) {
    SystemFacts facts;
    facts.cpu = cpu_name();
    // Counts across all processor groups, as one group holds at most 64. The call returns 0 on
    // failure, which becomes 1.
    facts.logical_cores = std::max<std::int32_t>(
        1, static_cast<std::int32_t>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)));
    facts.ram_gb = ram_gb_of(installed_memory_kib());
    facts.game_drive = drive_kind(game_folder);
    facts.user_drive = drive_kind(user_folder);
    // The workshop folder may be missing, and a missing path could not be asked for its drive
    // reliably, so its nearest existing parent stands for it.
    facts.workshop_drive =
        drive_kind(nearest_existing(workshop_content_folder(game_folder, user_folder)));
    facts.windows_build = windows_build_number();
    facts.antivirus = antivirus_names();
    return facts;
}

}  // namespace trevn::manager
