// The DirectDraw declarations the framework relies on, compiled against our
// ddraw.h (the native build) and against the system's (the mingw check), so
// that a method signature, a constant, a GUID or a structure size that
// differs between the two breaks one of the builds.
#include <windows.h>
#include <ddraw.h>

#define METHOD(iface, ret, name, params)                     \
  {                                                          \
    ret(STDMETHODCALLTYPE iface::*p) params = &iface::name;  \
    (void)p;                                                 \
  }
#define VALUE(name, value) static_assert((name) == (value), #name)

void CheckDirectDrawDeclarations() {
  HRESULT(WINAPI * create)(GUID*, LPDIRECTDRAW*, IUnknown*) = DirectDrawCreate;
  (void)create;

  METHOD(IDirectDraw, HRESULT, SetCooperativeLevel, (HWND, DWORD));
  METHOD(IDirectDraw, HRESULT, SetDisplayMode, (DWORD, DWORD, DWORD));
  METHOD(IDirectDraw2, HRESULT, SetCooperativeLevel, (HWND, DWORD));
  METHOD(IDirectDraw2, HRESULT, SetDisplayMode, (DWORD, DWORD, DWORD, DWORD, DWORD));
  METHOD(IDirectDraw2, HRESULT, CreateSurface, (LPDDSURFACEDESC, LPDIRECTDRAWSURFACE*, IUnknown*));
  METHOD(IDirectDraw2, HRESULT, CreatePalette, (DWORD, LPPALETTEENTRY, LPDIRECTDRAWPALETTE*, IUnknown*));
  METHOD(IDirectDraw2, HRESULT, GetDisplayMode, (LPDDSURFACEDESC));
  METHOD(IDirectDraw2, HRESULT, EnumDisplayModes, (DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMMODESCALLBACK));
  METHOD(IDirectDraw2, HRESULT, RestoreDisplayMode, ());
  METHOD(IDirectDraw2, HRESULT, GetAvailableVidMem, (LPDDSCAPS, LPDWORD, LPDWORD));
  METHOD(IDirectDrawSurface, HRESULT, Blt, (LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDBLTFX));
  METHOD(IDirectDrawSurface, HRESULT, Flip, (LPDIRECTDRAWSURFACE, DWORD));
  METHOD(IDirectDrawSurface, HRESULT, GetAttachedSurface, (LPDDSCAPS, LPDIRECTDRAWSURFACE*));
  METHOD(IDirectDrawSurface, HRESULT, GetBltStatus, (DWORD));
  METHOD(IDirectDrawSurface, HRESULT, GetPixelFormat, (LPDDPIXELFORMAT));
  METHOD(IDirectDrawSurface, HRESULT, Lock, (LPRECT, LPDDSURFACEDESC, DWORD, HANDLE));
  METHOD(IDirectDrawSurface, HRESULT, Unlock, (LPVOID));
  METHOD(IDirectDrawSurface, HRESULT, SetPalette, (LPDIRECTDRAWPALETTE));
  METHOD(IDirectDrawSurface, HRESULT, Restore, ());
  METHOD(IDirectDrawPalette, HRESULT, GetEntries, (DWORD, DWORD, DWORD, LPPALETTEENTRY));
  METHOD(IDirectDrawPalette, HRESULT, SetEntries, (DWORD, DWORD, DWORD, LPPALETTEENTRY));
}

VALUE(DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE, 0x11);
VALUE(DDSCL_NORMAL, 0x8);
VALUE(DDSD_CAPS | DDSD_BACKBUFFERCOUNT, 0x21);
VALUE(DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH, 0xE);
VALUE(DDSD_PIXELFORMAT, 0x1000);
VALUE(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX, 0x218);
VALUE(DDSCAPS_MODEX, 0x200000);
VALUE(DDSCAPS_BACKBUFFER, 4);
VALUE(DDLOCK_WAIT | DDLOCK_NOSYSLOCK, 0x801);
VALUE(DDFLIP_WAIT, 1);
VALUE(DDBLT_COLORFILL, 0x400);
VALUE(DDBLT_WAIT, 0x1000000);
VALUE(DDGBS_ISBLTDONE, 2);
VALUE(DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_INITIALIZE, 0x4C);
VALUE(DDPF_RGB, 0x40);
VALUE(DDPF_PALETTEINDEXED8, 0x20);
VALUE(DDERR_WASSTILLDRAWING, (HRESULT)0x8876021C);
VALUE(DDERR_SURFACELOST, (HRESULT)0x887601C2);

#if !defined(_WIN64) && (defined(_WIN32) || defined(__i386__))
static_assert(sizeof(DDSURFACEDESC) == 108, "DDSURFACEDESC");
static_assert(sizeof(DDBLTFX) == 100, "DDBLTFX");
#endif
static_assert(sizeof(DDPIXELFORMAT) == 32, "DDPIXELFORMAT");
static_assert(sizeof(DDSCAPS) == 4, "DDSCAPS");

// The second interface's GUID, which the display manager asks for.
bool SecondInterfaceGuid() {
  const GUID expected = {0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
  return IsEqualGUID(IID_IDirectDraw2, expected) != 0;
}
