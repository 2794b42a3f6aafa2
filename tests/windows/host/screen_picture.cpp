#include "screen_picture.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "ui/win32/win32_api.h"

namespace zentrel::ui::win32test {

// The window as the screen shows it now, frame and all. The window is brought to the
// front and painted first, and the X server is given time to show what wine drew.
Picture TakePicture(void* handle, void (*pump)()) {
  ::HWND window = static_cast<::HWND>(handle);
  ::SetForegroundWindow(window);
  ::SetActiveWindow(window);
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  for (int i = 0; i < 10; ++i) {
    // The window's own messages too: inside a message box's loop nothing else delivers them.
    ::MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&m);
      ::DispatchMessageA(&m);
    }
    if (pump) pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  RECT r{};
  ::GetWindowRect(window, &r);
  Picture picture;
  picture.width = r.right - r.left;
  picture.height = r.bottom - r.top;
  if (picture.width <= 0 || picture.height <= 0) return picture;
  picture.bgr.resize(picture.Stride() * static_cast<size_t>(picture.height));
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, picture.width, picture.height);
  HGDIOBJ previous = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, picture.width, picture.height, screen, r.left, r.top, SRCCOPY | CAPTUREBLT);
  ::SelectObject(memory, previous);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = picture.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(picture.height), picture.bgr.data(), &info, DIB_RGB_COLORS);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return picture;
}

// More than one colour in it: something was drawn.
bool Drawn(const Picture& picture) {
  if (picture.bgr.size() < 3) return false;
  for (size_t i = 3; i + 2 < picture.bgr.size(); i += 3)
    if (picture.bgr[i] != picture.bgr[0] || picture.bgr[i + 1] != picture.bgr[1] || picture.bgr[i + 2] != picture.bgr[2])
      return true;
  return false;
}

bool SaveBitmap(const Picture& picture, const std::string& path) {
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = picture.width;
  info.biHeight = picture.height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  info.biSizeImage = static_cast<DWORD>(picture.bgr.size());
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + info.biSizeImage;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool written = std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(&info, sizeof info, 1, out) == 1 &&
                 std::fwrite(picture.bgr.data(), 1, picture.bgr.size(), out) == picture.bgr.size();
  written = std::fclose(out) == 0 && written;
  return written;
}

}  // namespace zentrel::ui::win32test
