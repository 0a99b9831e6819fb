#include <windows.h>

#include <iostream>
#include <string>

#include "platform/console.hpp"

namespace sb {
namespace {

constexpr wchar_t title[] = L"scenario_builder";

std::wstring wide(std::string_view utf8) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// A program built for the window subsystem has no console of its own; it
// is the only kind that shows windows (the tool and the tests write text).
bool window_program() {
    const auto* base = reinterpret_cast<const BYTE*>(::GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

// Windows on an invisible window station (a service, a CI runner) are never seen.
bool desktop_visible() {
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    return ::GetUserObjectInformationW(::GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, &needed) &&
           (flags.dwFlags & WSF_VISIBLE);
}

LRESULT CALLBACK wait_window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    // The run owns the window until it ends; closing it early would not stop the build.
    if (message == WM_CLOSE) return 0;
    return ::DefWindowProcW(window, message, w, l);
}

// Twips to pixels at the screen's resolution.
int pixels(HDC screen, int twips, int axis) { return ::MulDiv(twips, ::GetDeviceCaps(screen, axis), 1440); }

// Returns false when no window could be made (no desktop, no display).
bool create_wait_window() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = wait_window_proc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"Form1";
    if (!::RegisterClassW(&wc)) return false;
    const HDC screen = ::GetDC(nullptr);
    if (!screen) return false;
    RECT client{0, 0, pixels(screen, 4200, LOGPIXELSX), pixels(screen, 2688, LOGPIXELSY)};
    const int font_height = -::MulDiv(24, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
    const RECT label{pixels(screen, 960, LOGPIXELSX), pixels(screen, 960, LOGPIXELSY), pixels(screen, 2652, LOGPIXELSX),
                     pixels(screen, 792, LOGPIXELSY)};
    ::ReleaseDC(nullptr, screen);
    constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    ::AdjustWindowRectEx(&client, style, FALSE, 0);
    const HWND form = ::CreateWindowExW(0, wc.lpszClassName, title, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                        client.right - client.left, client.bottom - client.top, nullptr, nullptr,
                                        instance, nullptr);
    if (!form) return false;
    const HWND text = ::CreateWindowExW(0, L"STATIC", L"Attendere", WS_CHILD | WS_VISIBLE | SS_LEFT, label.left,
                                        label.top, label.right, label.bottom, form, nullptr, instance, nullptr);
    const HFONT font = ::CreateFontW(font_height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    if (text && font) ::SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ::ShowWindow(form, SW_SHOWNORMAL);
    // Drawn now: the run does not return to a message loop until it ends.
    ::RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    return true;
}

// A message box with OK; false when it could not be shown.
bool message_box(std::string_view utf8, UINT icon) {
    return ::MessageBoxW(nullptr, wide(utf8).c_str(), title, MB_OK | icon | MB_SETFOREGROUND) > 0;
}

}  // namespace

void show_wait_window() {
    std::cerr << "Attendere" << std::endl;
    if (window_program() && desktop_visible()) create_wait_window();
}

void show_message_box(std::string_view utf8, bool wait) {
    std::cerr << utf8 << std::endl;
    if (wait) message_box(utf8, 0);
}

void show_failure(std::string_view utf8, bool wait) {
    std::cerr << utf8 << std::endl;
    if (wait) message_box(utf8, MB_ICONERROR);
}

// Someone can answer a message box when the program shows windows on a
// visible desktop and was started as a person starts it: from Explorer or
// a shortcut (no standard input) or from a console. A test runner that
// hands it a file, a pipe or NUL as input gets no box to wait on.
bool input_is_interactive() {
    if (!window_program() || !desktop_visible()) return false;
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    return input == nullptr || input == INVALID_HANDLE_VALUE || ::GetConsoleMode(input, &mode);
}

}  // namespace sb
