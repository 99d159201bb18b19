// The conformance table on the Win32 API, built with MinGW-w64 and run under
// Wine: conformance_win32.exe TABLE OUTPUT. Codes are GetLastError's.
#include <windows.h>

#include <cstdio>

#include "table_runner.h"

namespace {

// Converts UTF-8 to UTF-16 in two passes: the first call, with no buffer, returns how many wide
// characters are needed, and the second fills a string of exactly that size. Empty input returns
// at once rather than calling with a length of zero.
std::wstring wide(const std::string& s) {
  if (s.empty()) {
    return {};
  }
  std::wstring w(static_cast<std::size_t>(MultiByteToWideChar(
                     CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0)),
                 L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(),
                      static_cast<int>(w.size()));
  return w;
}

// The reverse of wide, in the same two passes: it measures first, then fills a byte string of that
// size.
std::string narrow(const std::wstring& w) {
  if (w.empty()) {
    return {};
  }
  std::string s(
      static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()),
                                                   nullptr, 0, nullptr, nullptr)),
      '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(),
                      static_cast<int>(s.size()), nullptr, nullptr);
  return s;
}

// Turns a Win32 success flag into the table's code. GetLastError must be read straight after the
// call, before anything else can overwrite it.
std::uint32_t result(BOOL ok) {
  return ok ? 0 : GetLastError();
}

class Win32 : public conformance::Backend {
 public:
  std::uint32_t createFile(const std::string& path, const std::string& bytes) override {
    // CREATE_NEW makes the call fail when the name already exists, so an existing file is never
    // overwritten. On a failed write the handle is still closed, and the write's code is returned.
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      return GetLastError();
    }
    DWORD written = 0;
    const std::uint32_t code =
        result(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(h);
    return code;
  }
  std::uint32_t createRawFile(const std::string& path, const std::string& bytes) override {
    // The \\?\ prefix passes the name to the file system as it stands, trailing dots and all.
    return createFile("\\\\?\\" + path, bytes);
  }
  std::uint32_t link(const std::string& from, const std::string& to) override {
    // CreateHardLinkW takes the new name first, so `to` is passed before `from`.
    return result(CreateHardLinkW(wide(to).c_str(), wide(from).c_str(), nullptr));
  }
  std::uint32_t readFile(const std::string& path, std::string& bytes) override {
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      return GetLastError();
    }
    // At most 256 bytes are read, in one ReadFile call. This is the same limit the runner on our
    // file layer passes to its readFile.
    char buf[256];
    DWORD got = 0;
    const std::uint32_t code = result(ReadFile(h, buf, sizeof buf, &got, nullptr));
    CloseHandle(h);
    // When ReadFile fails, got is still 0, so bytes ends up empty next to the error code.
    bytes.assign(buf, got);
    return code;
  }
  std::uint32_t copy(const std::string& from, const std::string& to, bool failIfExists) override {
    return result(CopyFileW(wide(from).c_str(), wide(to).c_str(), failIfExists));
  }
  std::uint32_t move(const std::string& from, const std::string& to) override {
    return result(MoveFileW(wide(from).c_str(), wide(to).c_str()));
  }
  std::uint32_t remove(const std::string& path) override {
    return result(DeleteFileW(wide(path).c_str()));
  }
  std::uint32_t setAttributes(const std::string& path, std::uint32_t attributes) override {
    return result(SetFileAttributesW(wide(path).c_str(), attributes));
  }
  std::uint32_t getAttributes(const std::string& path, std::uint32_t& attributes) override {
    // On failure, attributes keeps INVALID_FILE_ATTRIBUTES, but the runner prints attributes only
    // when the code is 0.
    attributes = GetFileAttributesW(wide(path).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
  }
  std::uint32_t createDirectory(const std::string& path) override {
    return result(CreateDirectoryW(wide(path).c_str(), nullptr));
  }
  std::uint32_t removeDirectory(const std::string& path) override {
    return result(RemoveDirectoryW(wide(path).c_str()));
  }
  std::uint32_t setCurrentDirectory(const std::string& path) override {
    return result(SetCurrentDirectoryW(wide(path).c_str()));
  }
  std::string currentDirectory() override {
    // The first call returns the size including the terminating null, and the second returns the
    // length without it. For "C:\x" that is 5 and then 4, so the resize drops the null.
    std::wstring w(GetCurrentDirectoryW(0, nullptr), L'\0');
    w.resize(GetCurrentDirectoryW(static_cast<DWORD>(w.size()), w.data()));
    return narrow(w);
  }
  std::uint32_t find(const std::string& directory, const std::string& mask,
                     std::vector<conformance::Entry>& out) override {
    WIN32_FIND_DATAW data;
    // The folder and mask are joined into one pattern, for example "D:\a" and "*" give "D:\a\*".
    HANDLE h = FindFirstFileW(wide(conformance::join(directory, mask)).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
      return GetLastError();
    }
    do {
      const std::wstring name = data.cFileName;
      if (name != L"." && name != L"..") {
        out.push_back({narrow(name), data.dwFileAttributes});
      }
    } while (FindNextFileW(h, &data));
    // The loop ends when FindNextFileW fails. ERROR_NO_MORE_FILES means the listing finished and
    // is reported as 0. Any other code is returned together with the entries gathered so far.
    const DWORD code = GetLastError();
    FindClose(h);
    return code == ERROR_NO_MORE_FILES ? 0 : code;
  }
};

}  // namespace

// Returns 2 for a wrong argument count or an unwritable output, 1 for a malformed table, and 0
// otherwise.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: conformance_win32 TABLE OUTPUT\n");
    return 2;
  }
  // Binary mode keeps line ends as a bare "\n", so this output compares byte for byte with the
  // runner on our file layer.
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 2;
  }
  Win32 backend;
  const bool ok = conformance::Runner(backend, out).run(argv[1]);
  std::fclose(out);
  return ok ? 0 : 1;
}
