/*
 * Loads GDI+ from the system folder on first use, looks up its flat functions and starts it once.
 * GdiPlusImage holds one GDI+ image pointer, loads it from a file or from bytes, reports its size
 * and draws it scaled into a device context. Every call first checks ready or a null image, so
 * without GDI+ images stay empty and drawing does nothing.
 */
#include "GdiPlus.h"

#include <objidl.h>
#include <shlwapi.h>

#include "SystemLibrary.h"
#include "WideFiles.h"

namespace qv::win {

namespace {

// Function pointers bound by name. ready is true only when all required functions were found and
// GdiplusStartup returned 0; the two mode setters are optional.
struct GdiPlus {
    using Startup = int(WINAPI*)(ULONG_PTR*, const void*, void*);
    using FromFile = int(WINAPI*)(const wchar_t*, void**);
    using FromStream = int(WINAPI*)(IStream*, void**);
    using FromHdc = int(WINAPI*)(HDC, void**);
    using DrawRect = int(WINAPI*)(void*, void*, int, int, int, int);
    using Release = int(WINAPI*)(void*);
    using Dimension = int(WINAPI*)(void*, UINT*);
    using SetMode = int(WINAPI*)(void*, int);
    FromFile loadFile = nullptr;
    FromStream loadStream = nullptr;
    FromHdc graphics = nullptr;
    DrawRect draw = nullptr;
    Release deleteGraphics = nullptr;
    Release disposeImage = nullptr;
    Dimension width = nullptr, height = nullptr;
    SetMode interpolation = nullptr, pixelOffset = nullptr;
    bool ready = false;

    static GdiPlus& Get() {
        // A function-local static is initialized once even with several threads, so the library is
        // loaded and started at most once per process.
        static GdiPlus g = [] {
            GdiPlus p;
            HMODULE m = LoadSystemLibrary("gdiplus.dll");
            if (!m) return p;
            auto proc = [m](const char* name) {
                return reinterpret_cast<void*>(GetProcAddress(m, name));
            };
            auto startup = reinterpret_cast<Startup>(proc("GdiplusStartup"));
            p.loadFile = reinterpret_cast<FromFile>(proc("GdipLoadImageFromFile"));
            p.loadStream = reinterpret_cast<FromStream>(proc("GdipLoadImageFromStream"));
            p.graphics = reinterpret_cast<FromHdc>(proc("GdipCreateFromHDC"));
            p.draw = reinterpret_cast<DrawRect>(proc("GdipDrawImageRectI"));
            p.deleteGraphics = reinterpret_cast<Release>(proc("GdipDeleteGraphics"));
            p.disposeImage = reinterpret_cast<Release>(proc("GdipDisposeImage"));
            p.width = reinterpret_cast<Dimension>(proc("GdipGetImageWidth"));
            p.height = reinterpret_cast<Dimension>(proc("GdipGetImageHeight"));
            p.interpolation = reinterpret_cast<SetMode>(proc("GdipSetInterpolationMode"));
            p.pixelOffset = reinterpret_cast<SetMode>(proc("GdipSetPixelOffsetMode"));
            // Laid out as the GDI+ startup input: version 1, no debug callback, and GDI+ keeps
            // both its background thread and its external codecs.
            struct {
                UINT32 version = 1;
                void* callback = nullptr;
                BOOL noThread = FALSE, noCodecs = FALSE;
            } input;
            ULONG_PTR token = 0;
            // Startup is called only after every required function was found, since && stops at
            // the first null.
            p.ready = startup && p.loadFile && p.loadStream && p.graphics && p.draw &&
                      p.deleteGraphics && p.disposeImage && p.width && p.height &&
                      startup(&token, &input, nullptr) == 0;
            return p;
        }();
        return g;
    }
};

}  // namespace

GdiPlusImage& GdiPlusImage::operator=(GdiPlusImage&& other) noexcept {
    if (this != &other) {
        // The destructor disposes the current image and leaves image_ null before the other
        // object's pointer is taken.
        this->~GdiPlusImage();
        image_ = other.image_;
        other.image_ = nullptr;
    }
    return *this;
}

GdiPlusImage::~GdiPlusImage() {
    if (image_) GdiPlus::Get().disposeImage(image_);
    image_ = nullptr;
}

GdiPlusImage GdiPlusImage::FromFile(const std::wstring& path) {
    GdiPlusImage result;
    GdiPlus& g = GdiPlus::Get();
    if (!g.ready) return result;
    // A nonzero status means failure; the pointer is cleared so the image reads as empty.
    if (g.loadFile(ApiPath(path).c_str(), &result.image_) != 0) result.image_ = nullptr;
    return result;
}

GdiPlusImage GdiPlusImage::FromBytes(std::string_view bytes) {
    GdiPlusImage result;
    GdiPlus& g = GdiPlus::Get();
    // The memory stream takes a UINT size; data that is empty or larger than this limit gives an
    // empty image.
    if (!g.ready || bytes.empty() || bytes.size() > 0x7FFFFFFF) return result;
    IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()),
                                        static_cast<UINT>(bytes.size()));
    if (!stream) return result;
    if (g.loadStream(stream, &result.image_) != 0) result.image_ = nullptr;
    // GDI+ may read the stream again when it draws; the image keeps its own reference.
    stream->Release();
    return result;
}

int GdiPlusImage::Width() const {
    UINT w = 0;
    // Without an image, the size is 0.
    if (image_) GdiPlus::Get().width(image_, &w);
    return static_cast<int>(w);
}

int GdiPlusImage::Height() const {
    UINT h = 0;
    if (image_) GdiPlus::Get().height(image_, &h);
    return static_cast<int>(h);
}

void GdiPlusImage::Draw(HDC dc, int x, int y, int width, int height) const {
    GdiPlus& g = GdiPlus::Get();
    if (!image_ || !g.ready) return;
    void* graphics = nullptr;
    // The Graphics object is made for each draw and deleted after it.
    if (g.graphics(dc, &graphics) != 0) return;
    // Scaled as GDI stretches bitmaps: whole pixels, no blending at the edges.
    if (g.interpolation) g.interpolation(graphics, 5);  // nearest neighbour
    if (g.pixelOffset) g.pixelOffset(graphics, 4);      // half-pixel offset
    g.draw(graphics, image_, x, y, width, height);
    g.deleteGraphics(graphics);
}

}  // namespace qv::win
