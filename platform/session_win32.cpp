#include <windows.h>

#include <shellapi.h>

#include <cstdio>

#include "platform/encoding.hpp"
#include "platform/session.hpp"
#include "platform/system_name_win32.hpp"

namespace sb {

FileStamp file_stamp(const std::filesystem::path& path) {
    // Opened for nothing but its attributes, and shared every way: an editor
    // saving at that moment must not fail because of us.
    const HANDLE h = ::CreateFileW(system_name(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    if (!known) return {};
    const auto join = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
    // FILETIME counts 100 ns steps.
    const auto written = join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    return {true, info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
            join(info.nFileSizeHigh, info.nFileSizeLow), static_cast<std::int64_t>(written) * 100};
}

namespace {

// The console calls its handlers on a thread of its own, which can reach
// nothing but a global: the event wait_for_interrupt waits on.
HANDLE interrupt_event = nullptr;

BOOL WINAPI note_interrupt(DWORD event) {
    ::SetEvent(interrupt_event);
    // After a close event the process ends when this returns: give the wait
    // the time to stop the server.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) ::Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void hold_interrupts() {
    // Handlers run last-installed first: this one takes the events before the
    // run's own (interruption_win32.cpp) sees them, so no build stops half-way.
    if (interrupt_event == nullptr) interrupt_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(note_interrupt, TRUE);
}

bool wait_for_interrupt(const std::atomic<bool>& give_up, std::chrono::milliseconds poll) {
    while (!give_up.load()) {
        if (interrupt_event == nullptr) {
            ::Sleep(static_cast<DWORD>(poll.count()));
            continue;
        }
        if (::WaitForSingleObject(interrupt_event, static_cast<DWORD>(poll.count())) == WAIT_OBJECT_0) return true;
    }
    return false;
}

std::string local_clock_text() {
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", local.wHour, local.wMinute, local.wSecond);
    return buffer;
}

void open_in_browser(const std::string& url) {
    const std::wstring wide = path_from_utf8(url).wstring();
    // ShellExecute returns at once; the browser is not our child.
    ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace sb
