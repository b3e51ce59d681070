// The few GDI+ functions the engine draws pictures with, bound at run time from
// the system folder (bitmap, PNG, JPEG, GIF and icon files and in-memory images).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace qv::win {

class GdiPlusImage {
  public:
    GdiPlusImage() = default;
    GdiPlusImage(const GdiPlusImage&) = delete;
    GdiPlusImage& operator=(const GdiPlusImage&) = delete;
    GdiPlusImage(GdiPlusImage&& other) noexcept : image_(other.image_) { other.image_ = nullptr; }
    GdiPlusImage& operator=(GdiPlusImage&& other) noexcept;
    ~GdiPlusImage();

    // nullptr-like (false) when GDI+ is missing or the data is no image it decodes.
    static GdiPlusImage FromFile(const std::wstring& path);
    static GdiPlusImage FromBytes(std::string_view bytes);

    explicit operator bool() const { return image_ != nullptr; }
    int Width() const;
    int Height() const;
    // Draws the image into the rectangle of the device context.
    void Draw(HDC dc, int x, int y, int width, int height) const;

  private:
    void* image_ = nullptr;
};

}  // namespace qv::win
