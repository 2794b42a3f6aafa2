/*
 * The base context stores colours, background mode and a selected bitmap, and answers drawing
 * calls without painting. The forwarding context passes the same calls to a target, which is
 * borrowed from the paint in progress for CPaintDC and created by the host and owned for
 * CClientDC. With no target, its drawing calls do nothing and report 0, an empty size or false.
 */
#include "ui/framework/device_context.h"

#include "ui/framework/framework_internals.h"
#include "ui/framework/host.h"
#include "ui/framework/interface_thread.h"
#include "ui/framework/resources.h"

namespace zentrel::ui {

// The outputs are written only on success. For a 2 x 2 image the stride is 8, so (1, 0) lies in
// stored row 1 at offset 8 + 3 = 11.
bool DibImage::PixelAt(int x, int y, uint8_t* b, uint8_t* g, uint8_t* r) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  const size_t row = static_cast<size_t>(height - 1 - y);  // bottom-up
  const size_t offset = row * RowStride() + static_cast<size_t>(x) * 3;
  // The buffer may be shorter than width and height promise, so the size is checked as well as the
  // coordinates.
  if (offset + 3 > pixels.size()) return false;
  *b = pixels[offset];
  *g = pixels[offset + 1];
  *r = pixels[offset + 2];
  return true;
}

// A failed load leaves the image held so far in place; a successful one replaces it.
bool CBitmap::LoadBitmap(uint32_t resourceId) {
  auto image = LoadBitmapResource(resourceId);
  if (!image) return false;
  image_ = std::move(image);
  return true;
}

// Unlike LoadBitmap this never replaces an image: call DeleteObject first when one is held.
bool CBitmap::Attach(std::shared_ptr<const DibImage> image) {
  if (!image || image_) return false;
  image_ = std::move(image);
  return true;
}

COLORREF CDC::SetTextColor(COLORREF color) {
  const COLORREF previous = textColor_;
  textColor_ = color;
  return previous;
}

COLORREF CDC::SetBkColor(COLORREF color) {
  const COLORREF previous = bkColor_;
  bkColor_ = color;
  return previous;
}

int CDC::SetBkMode(int mode) {
  const int previous = bkMode_;
  bkMode_ = mode;
  return previous;
}

// Nothing is painted, but the fill colour stays behind as the background colour.
void CDC::FillSolidRect(const Rect&, COLORREF color) { bkColor_ = color; }
int CDC::DrawText(std::string_view, Rect* rect, UINT) { return rect ? rect->Height() : 0; }
Size CDC::GetTextExtent(std::string_view) { return {}; }
bool CDC::BitBlt(int, int, int, int, CDC*, int, int, uint32_t) { return true; }
bool CDC::DrawIcon(int, int, HICON) { return true; }

// The bitmap is not owned, so it must outlive its selection; pass the returned pointer back in to
// restore the earlier one.
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  CBitmap* previous = selected_;
  selected_ = bitmap;
  return previous;
}

COLORREF CForwardingDC::SetTextColor(COLORREF color) {
  CDC::SetTextColor(color);
  return target_ ? target_->SetTextColor(color) : color;
}
COLORREF CForwardingDC::SetBkColor(COLORREF color) {
  // The colour is stored here too because GetBkColor is not virtual and reads this object's own
  // field.
  const COLORREF previous = CDC::SetBkColor(color);
  return target_ ? target_->SetBkColor(color) : previous;
}
int CForwardingDC::SetBkMode(int mode) {
  const int previous = CDC::SetBkMode(mode);
  return target_ ? target_->SetBkMode(mode) : previous;
}
void CForwardingDC::FillSolidRect(const Rect& rect, COLORREF color) {
  if (target_) target_->FillSolidRect(rect, color);
}
int CForwardingDC::DrawText(std::string_view text, Rect* rect, UINT format) {
  return target_ ? target_->DrawText(text, rect, format) : 0;
}
Size CForwardingDC::GetTextExtent(std::string_view text) { return target_ ? target_->GetTextExtent(text) : Size{}; }
bool CForwardingDC::BitBlt(int x, int y, int width, int height, CDC* source, int srcX, int srcY, uint32_t rop) {
  return target_ ? target_->BitBlt(x, y, width, height, source, srcX, srcY, rop) : false;
}
bool CForwardingDC::DrawIcon(int x, int y, HICON icon) { return target_ ? target_->DrawIcon(x, y, icon) : false; }

CPaintDC::CPaintDC(CWnd* window) : CForwardingDC(CurrentPaintContext(window)) {}

// The base is built before owned_, so the target starts as null and is set once the host has
// supplied a context. A null window or one not yet created leaves it null.
CClientDC::CClientDC(CWnd* window) : CForwardingDC(nullptr) {
  if (window && window->IsWindow()) owned_ = WithHost([&](Host& host) { return host.CreateClientDC(*window); });
  target_ = owned_.get();
}

CClientDC::~CClientDC() = default;

}  // namespace zentrel::ui
