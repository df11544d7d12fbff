#pragma once
// File-system questions of the model reload that follow links, answered with Win32 calls:
// std::filesystem under MinGW does not see junctions.
#include <cstdint>
#include <filesystem>

namespace model_reload {

// A file's size and last write time (100-ns ticks since 1601), as a scan records them.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t write_time = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// What a stamp holds when the size or time cannot be read.
inline constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};
inline constexpr std::int64_t kUnknownTime = INT64_MIN;

std::int64_t file_time_ticks(std::uint32_t low, std::uint32_t high);

// What a path names once links are followed.
enum class PathStatus { missing, directory, regular_file, other };

PathStatus path_status(const std::filesystem::path& path);
bool is_directory_following_links(const std::filesystem::path& path);
bool is_regular_file_following_links(const std::filesystem::path& path);

// The stamp of a regular file through its links; the unknown values when it cannot be read.
FileStamp stamp_following_links(const std::filesystem::path& path);

}  // namespace model_reload
