// Device contexts: what owner-drawn items and WM_PAINT handlers draw on. The base
// class keeps the drawing state (colours, background mode, a selected bitmap) and
// draws nothing, which makes it a memory context too; a host derives from it and
// overrides the primitives to paint for real (a Qt painter, a recording in tests).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/framework/ui_types.h"

namespace zentrel::ui {

// A device-independent bitmap: 24-bit, bottom-up rows, each padded to 4 bytes.
struct DibImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // BGR, bottom row first
  // The BGR pixel at (x, y) counted from the top-left; false when out of range.
  bool PixelAt(int x, int y, uint8_t* b, uint8_t* g, uint8_t* r) const;
  size_t RowStride() const { return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}; }
};

using HICON = uint32_t;  // an icon resource id; 0 is no icon

// A bitmap object: owns its image; destroyed with the object (or DeleteObject).
class CBitmap {
 public:
  bool LoadBitmap(uint32_t resourceId);
  bool Attach(std::shared_ptr<const DibImage> image);
  void DeleteObject() { image_.reset(); }
  const DibImage* Image() const { return image_.get(); }
  bool IsEmpty() const { return !image_; }

 private:
  std::shared_ptr<const DibImage> image_;
};

constexpr uint32_t SRCCOPY = 0x00CC0020;

class CDC {
 public:
  virtual ~CDC() = default;

  virtual COLORREF SetTextColor(COLORREF color);
  virtual COLORREF SetBkColor(COLORREF color);
  virtual int SetBkMode(int mode);
  COLORREF GetTextColor() const { return textColor_; }
  COLORREF GetBkColor() const { return bkColor_; }
  int GetBkMode() const { return bkMode_; }

  virtual void FillSolidRect(const Rect& rect, COLORREF color);
  // Draws text into the rectangle; returns the height of the text drawn.
  virtual int DrawText(std::string_view text, Rect* rect, UINT format);
  virtual Size GetTextExtent(std::string_view text);
  // Copies w x h pixels from the bitmap selected into `source` (a memory context).
  virtual bool BitBlt(int x, int y, int width, int height, CDC* source, int srcX, int srcY, uint32_t rop);
  virtual bool DrawIcon(int x, int y, HICON icon);

  // Memory contexts.
  bool CreateCompatibleDC(CDC* /*reference*/) { return true; }
  bool DeleteDC() { selected_ = nullptr; return true; }
  // Selects a bitmap; returns the one selected before (may be null).
  CBitmap* SelectObject(CBitmap* bitmap);
  CBitmap* SelectedBitmap() const { return selected_; }

 protected:
  COLORREF textColor_ = 0x000000;
  COLORREF bkColor_ = 0xFFFFFF;
  int bkMode_ = 2;  // OPAQUE
  CBitmap* selected_ = nullptr;
};

// A context that forwards every call to another one (the host's paint or client
// context), or draws nothing when there is none.
class CForwardingDC : public CDC {
 public:
  explicit CForwardingDC(CDC* target) : target_(target) {}
  COLORREF SetTextColor(COLORREF color) override;
  COLORREF SetBkColor(COLORREF color) override;
  int SetBkMode(int mode) override;
  void FillSolidRect(const Rect& rect, COLORREF color) override;
  int DrawText(std::string_view text, Rect* rect, UINT format) override;
  Size GetTextExtent(std::string_view text) override;
  bool BitBlt(int x, int y, int width, int height, CDC* source, int srcX, int srcY, uint32_t rop) override;
  bool DrawIcon(int x, int y, HICON icon) override;

 protected:
  CDC* target_;
};

class CWnd;

// The context of a WM_PAINT handler: the host's paint context while the host paints
// this window, a context that draws nothing otherwise.
class CPaintDC : public CForwardingDC {
 public:
  explicit CPaintDC(CWnd* window);
};

// A context for measuring and drawing outside WM_PAINT (GetDC / ReleaseDC).
class CClientDC : public CForwardingDC {
 public:
  explicit CClientDC(CWnd* window);
  ~CClientDC() override;

 private:
  std::unique_ptr<CDC> owned_;
};

}  // namespace zentrel::ui
