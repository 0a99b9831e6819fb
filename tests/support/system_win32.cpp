/*
 * Windows counterparts of the test process and file helpers. run_process builds one quoted command
 * line from the UTF-8 arguments and starts the child with inheritable handles for the null device
 * and two capture files. It waits for the child, then reads the files back after closing its own
 * handles. hold_open and hold_exclusively keep a file open with read sharing or none inside an
 * OpenHandle that closes it on destruction, and set_read_only adds the attribute to the existing
 * ones.
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "../test_support.hpp"

namespace sb::test {
namespace {

std::wstring wide(const std::string& utf8) { return path_from_utf8(utf8).wstring(); }

// Quotes one argument so that the child's command-line parser gives it back whole.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are doubled only before a quote, plus one more to escape the quote itself;
        // e.g. a\"b becomes "a\\\"b", while a\b stays a\b inside the quotes.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // Trailing backslashes are doubled so that they do not escape the closing quote added next.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

HANDLE inheritable(const fs::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    // The security attributes make the handle inheritable, so CreateProcessW with inheritance on
    // hands it to the child as a standard handle.
    return ::CreateFileW(path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The test process writes its own messages byte for byte, as on every other system.
const bool binary_output = [] {
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    return true;
}();

}  // namespace

ProcessResult run_process(std::vector<std::string> args, const fs::path& cwd) {
    TempDir capture;
    const fs::path out = capture / "stdout", err = capture / "stderr";
    std::wstring command;
    for (const auto& a : args) command += (command.empty() ? L"" : L" ") + quoted(wide(a));
    const HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE o = inheritable(out, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE e = inheritable(err, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = o;
    si.hStdError = e;
    PROCESS_INFORMATION pi{};
    ProcessResult result;
    const std::wstring application = wide(args.front());
    if (::CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                         cwd.wstring().c_str(), &si, &pi)) {
        ::WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(pi.hProcess, &code);
        result.status = static_cast<int>(code);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    // The parent's copies are closed before the captures are read; when the start fails, the
    // status stays -1.
    for (const HANDLE h : {in, o, e}) ::CloseHandle(h);
    result.out = slurp(out);
    result.err = slurp(err);
    return result;
}

const char* read_only_folders_unenforced() {
    return "Windows does not stop writes into a folder with the read-only attribute";
}

namespace {

class OpenHandle final : public Holder {
public:
    explicit OpenHandle(HANDLE h) : h_(h) {}
    ~OpenHandle() override { ::CloseHandle(h_); }

private:
    HANDLE h_;
};

}  // namespace

// A failed open throws instead of returning null, since the tests read null as "this system has no
// such lock" and skip.
static std::unique_ptr<Holder> open_sharing(const fs::path& path, DWORD share) {
    const HANDLE h = ::CreateFileW(path.wstring().c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateFileW");
    return std::make_unique<OpenHandle>(h);
}

std::unique_ptr<Holder> hold_open(const fs::path& path) { return open_sharing(path, FILE_SHARE_READ); }
std::unique_ptr<Holder> hold_exclusively(const fs::path& path) { return open_sharing(path, 0); }

bool set_read_only(const fs::path& path) {
    const DWORD a = ::GetFileAttributesW(path.wstring().c_str());
    return a != INVALID_FILE_ATTRIBUTES && ::SetFileAttributesW(path.wstring().c_str(), a | FILE_ATTRIBUTE_READONLY);
}

}  // namespace sb::test
