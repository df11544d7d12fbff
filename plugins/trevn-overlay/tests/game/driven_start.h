#pragma once
// What the in-game tests of the overlay share: the double's pictures (PNG files read back),
// its log and output, and a start of the double that a test drives step by step.
#include <windows.h>

#include <wincodec.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/text.h"
#include "loader/tests/test_support.h"

namespace trevn::in_game {

using Microsoft::WRL::ComPtr;
using test::GameFolder;
using test::RunResult;

// The double's back buffer before anything is drawn on it, and its size.
inline constexpr BYTE kClearRed = 40, kClearGreen = 90, kClearBlue = 150;
inline constexpr UINT kWidth = 1280, kHeight = 800;
// The panel at scale 1, in the middle of the window.
inline constexpr UINT kPanelWidth = 880, kPanelHeight = 640;

inline std::filesystem::path shots_folder() {
    return std::filesystem::path(wide_from_utf8(TREVN_OVERLAY_SHOTS));
}

inline std::wstring shot(const char* name) {
    std::filesystem::create_directories(shots_folder());
    const std::filesystem::path file = shots_folder() / name;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return file.wstring();
}

struct Picture {
    UINT width = 0;
    UINT height = 0;
    std::vector<BYTE> bgra;
};

// A PNG file as blue, green, red and alpha bytes; empty when it cannot be read.
inline Picture read_png(const std::wstring& path) {
    Picture picture;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        ComPtr<IWICImagingFactory> factory;
        ComPtr<IWICBitmapDecoder> decoder;
        ComPtr<IWICBitmapFrameDecode> frame;
        ComPtr<IWICFormatConverter> converter;
        if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(&factory))) &&
            SUCCEEDED(factory->CreateDecoderFromFilename(
                path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, &decoder)) &&
            SUCCEEDED(decoder->GetFrame(0, &frame)) &&
            SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
            SUCCEEDED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA,
                                            WICBitmapDitherTypeNone, nullptr, 0.0,
                                            WICBitmapPaletteTypeCustom)) &&
            SUCCEEDED(converter->GetSize(&picture.width, &picture.height))) {
            picture.bgra.resize(static_cast<size_t>(picture.width) * picture.height * 4);
            if (FAILED(converter->CopyPixels(nullptr, picture.width * 4,
                                             static_cast<UINT>(picture.bgra.size()),
                                             picture.bgra.data()))) {
                picture.bgra.clear();
            }
        }
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return picture;
}

// A picture the double wrote, whole: it ends with a PNG file's last chunk (the double writes
// the file in place) and reads at the double's size (its window's, where it was given one). A
// file not there yet, or still being written, is not.
inline bool picture_written(const std::filesystem::path& path, UINT width = kWidth,
                     UINT height = kHeight) {
    static const std::string kLastChunk("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    std::string bytes;
    if (!test::read_written_file(path, bytes) || bytes.size() < kLastChunk.size() ||
        bytes.compare(bytes.size() - kLastChunk.size(), kLastChunk.size(), kLastChunk) != 0) {
        return false;
    }
    const Picture picture = read_png(path.wstring());
    return picture.width == width && picture.height == height;
}

// A copy of a picture among the kept ones, under a name of its own; its path.
inline std::wstring keep_picture(const std::wstring& picture, const char* name) {
    const std::wstring kept = shot(name);
    std::error_code ignored;
    if (!picture.empty()) std::filesystem::copy_file(picture, kept, ignored);
    return kept;
}

inline std::wstring argument(const char* option, int frame, const std::wstring& value) {
    return L" " + wide_from_utf8(option) + L" " + std::to_wstring(frame) + L"=" + value;
}

inline std::wstring wine_path(const std::wstring& path) {
    return L"\"" + path + L"\"";
}

inline size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

inline bool said(const RunResult& run, const std::string& line) {
    return run.output.find("standin: " + line + "\n") != std::string::npos ||
           run.output.find("standin: " + line + "\r\n") != std::string::npos;
}

// The lines of one source ("[trevn-overlay]"), without their level and source.
inline std::vector<std::string> lines_of(const GameFolder& game, const std::string& source) {
    return test::source_lines(game.log(), source);
}

inline size_t count_with(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(part) != std::string::npos;
    }));
}

// A start of the double that the test drives while it runs, so that each step waits for what
// the player would see, however slow the machine: pictures of a coming frame on ask
// (--shot-when, a file each), presses once a picture shows what they are for (--mouse-when),
// and the start's end once the test is done (--until-file). Ended and waited for at the latest
// when it goes.
class DrivenStart {
public:
    // The most pictures one start takes: each costs a frame at least, and each is a pair of
    // paths on the double's command line.
    static constexpr int kPictures = 60;

    // A double whose window is `width` x `height` (--size) takes pictures of that size.
    DrivenStart(const GameFolder& game, const std::string& name, UINT width = kWidth,
                UINT height = kHeight)
        : game_(game), folder_(game.temp.path / ("driven-" + name)), width_(width),
          height_(height) {
        std::filesystem::create_directories(folder_);
    }
    ~DrivenStart() { finish(); }
    DrivenStart(const DrivenStart&) = delete;
    DrivenStart& operator=(const DrivenStart&) = delete;

    // Starts the double with these arguments besides the driving ones.
    void start(const std::wstring& arguments, const std::vector<std::wstring>& environment = {}) {
        std::wstring driving = L" --mouse-when " + wine_path(input_file().wstring()) +
                               L" --until-file " + wine_path(end_file().wstring());
        for (int i = 0; i < kPictures; ++i) {
            driving += L" --shot-when " +
                       wine_path(ask_file(i).wstring() + L"=" + picture_file(i).wstring());
        }
        runner_ = std::thread([this, environment, all = arguments + driving] {
            result_ = game_.run(environment, all);
            ended_ = true;
        });
    }

    // Pictures of the frames to come until one shows what `shows` looks for (`what`): that one.
    // None did (the start ended, a picture never came, or none of the pictures a start may take
    // showed it): the test fails, and the answer is empty.
    std::wstring picture_when(const char* what,
                              const std::function<bool(const std::wstring&)>& shows) {
        while (next_ < kPictures) {
            const std::filesystem::path picture = picture_file(next_);
            test::write_file(ask_file(next_++), "picture\n");
            test::wait_until([&] { return ended_ || picture_written(picture, width_, height_); });
            if (!picture_written(picture, width_, height_)) break;
            ++taken_;
            if (shows(picture.wstring())) return picture.wstring();
        }
        ADD_FAILURE() << "no picture showed " << what << " (" << taken_ << " taken)";
        return {};
    }

    // The pictures taken so far.
    int pictures_taken() const { return taken_; }
    // Whether the start has ended.
    bool ended() const { return ended_; }

    // Waits for `lines` lines of one source ("trevn-overlay") in the game's log that hold
    // `part`; whether they came before the start ended or the wait's limit.
    bool log_shows(const std::string& source, const std::string& part, size_t lines = 1) const {
        return log_when([&](const std::string& log) {
            return count_with(test::source_lines(log, source), part) >= lines;
        });
    }

    // Waits for the game's log to hold what `holds` looks for; whether it did before the start
    // ended or the wait's limit.
    bool log_when(const std::function<bool(const std::string&)>& holds) const {
        const auto shows = [&] {
            std::string log;
            return test::read_written_file(game_.trevn() / L"trevn.log", log) && holds(log);
        };
        test::wait_until([&] { return ended_ || shows(); });
        return shows();
    }

    // Lines for --mouse-when; back once the double took them (their steps come in the frames
    // after the one that took them, and so does every picture asked for after).
    void send(const std::string& lines) {
        test::save_whole(input_file(), lines);
        test::wait_until([&] { return ended_ || !std::filesystem::exists(input_file()); });
    }

    // Ends the start and waits for it; its result.
    RunResult finish() {
        if (runner_.joinable()) {
            test::write_file(end_file(), "done\n");
            runner_.join();
        }
        return result_;
    }

private:
    std::filesystem::path input_file() const { return folder_ / L"input"; }
    std::filesystem::path end_file() const { return folder_ / L"done"; }
    std::filesystem::path ask_file(int i) const {
        return folder_ / ("picture-" + std::to_string(i));
    }
    std::filesystem::path picture_file(int i) const {
        return folder_ / ("picture-" + std::to_string(i) + ".png");
    }

    const GameFolder& game_;
    const std::filesystem::path folder_;
    const UINT width_;
    const UINT height_;
    int next_ = 0;
    int taken_ = 0;
    std::atomic<bool> ended_{false};
    RunResult result_;
    std::thread runner_;
};

// For a picture of the next frame, whatever it shows.
inline bool any_picture(const std::wstring&) {
    return true;
}

}  // namespace trevn::in_game
